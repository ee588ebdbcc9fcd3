#include "FullDisk.h"
#include "LogCapture.h"
#include "NoFreeDescriptors.h"
#include "OverlayFixture.h"
#include "TestRegistry.h"
#include "UnreadableFile.h"
#include "WaitLimit.h"

#include "app/SettingsFilesKeeper.h"
#include "base/LinuxTexts.h"
#include "base/UnkeptChanges.h"
#include "controls/Animations.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "overlay/CardTypes.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace cardora {

using test::FullDisk;
using test::LogCapture;
using test::NoFreeDescriptors;
using test::OverlayFixture;

namespace {

const QStringList kDecks{QStringLiteral("Default"), QStringLiteral("German")};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One editor of one showing, without widgets.
struct Editor {
    std::unique_ptr<OverlayViewModel> vm;
    std::unique_ptr<OverlayEditorState> state;
};

std::unique_ptr<Editor> makeEditor(OverlayFixture& f, const bool* imageOcclusion = nullptr)
{
    auto editor = std::make_unique<Editor>();
    editor->vm = std::make_unique<OverlayViewModel>(QStringLiteral("der Hund"), f.preferences);
    editor->state = std::make_unique<OverlayEditorState>(
        editor->vm.get(), kDecks,
        OverlayEditorState::Services{f.preferences, f.coordinator, f.workflows, &f.onboarding,
                                     [imageOcclusion] { return imageOcclusion && *imageOcclusion; }});
    editor->state->isShown = [] { return true; };
    return editor;
}

// What the user can change in the editor that lands in the settings file.
void choose(Editor& editor, const QString& choice)
{
    OverlayEditorState& state = *editor.state;
    if (choice == QLatin1String("deck"))
        state.chooseDeck(QStringLiteral("German"));
    else if (choice == QLatin1String("card type"))
        state.chooseCardType(cardtypes::cloze);
    else if (choice == QLatin1String("grammar type"))
        state.chooseGrammarType(QStringLiteral("form"));
    else if (choice == QLatin1String("AI drafts"))
        state.setAiEnabled(!state.aiEnabled());
    else if (choice == QLatin1String("stroke order"))
        state.setShowStrokeOrder(!state.showStrokeOrder());
    else if (choice == QLatin1String("hide all labels"))
        state.setHideAllLabels(!state.hideAllLabels());
    else
        QFAIL("unknown choice");
}

// The card editor's window on the fixture's store and fakes.
OverlayWindow::Services windowServices(OverlayFixture& f)
{
    return {f.preferences, f.coordinator, f.workflows, &f.onboarding, std::make_shared<test::FakeActivation>()};
}

// Writes the settings file, then reads it as a start does.
void readAtStart(OverlayFixture& f, bool readable)
{
    f.setPreferences([](PreferencesManager::AppPreferences& prefs) { prefs.lastUsedDeck = QStringLiteral("Default"); });
    if (!readable)
        QVERIFY(test::makeUnreadable(f.preferences.preferencesFileURL()));
    f.preferences.preferences();
}

} // namespace

class EditorNoticeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Animations::setInstant(true); }

    // Every choice of the user's that the settings file does not keep, read
    // at start or not, when its write fails (a full disk, a read-only
    // folder): the first one this run says so in the status line, with why,
    // no later one does, in this showing or the next. A file that was read
    // and written says nothing.
    void aChoiceNotSavedIsToldOnceARun_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("notice");
        for (const char* choice : {"deck", "card type", "grammar type", "AI drafts", "stroke order", "hide all labels"}) {
            const QString name = QString::fromLatin1(choice);
            QTest::addRow("%s, could not be read", choice)
                << name << false << true << OverlayEditorState::settingsNotKeptNotice;
            QTest::addRow("%s, could not be written", choice)
                << name << true << false << OverlayEditorState::settingsNotSavedNotice;
            QTest::addRow("%s, read", choice) << name << true << true << QString();
        }
    }
    void aChoiceNotSavedIsToldOnceARun()
    {
        QFETCH(QString, choice);
        QFETCH(bool, readable);
        QFETCH(bool, writable);
        QFETCH(QString, notice);
        OverlayFixture f;
        f.coordinator.signedIn = true;
        readAtStart(f, readable);
        const QByteArray before = bytesOf(f.preferences.preferencesFileURL());
        auto editor = makeEditor(f);
        QVERIFY(!editor->state->statusMessage());
        // No file grows past its first byte.
        std::optional<FullDisk> full;
        if (!writable)
            full.emplace(0);
        choose(*editor, choice);
        if (notice.isEmpty()) {
            QVERIFY(!editor->state->statusMessage());
            QVERIFY(bytesOf(f.preferences.preferencesFileURL()) != before);
            return;
        }
        QCOMPARE(editor->state->statusMessage(), std::optional(notice));
        QVERIFY(!editor->state->isSuccess());
        editor->state->setStatusMessage(std::nullopt);
        choose(*editor, choice);
        editor->state->chooseCardType(cardtypes::basicReversed);
        QVERIFY(!editor->state->statusMessage());
        auto next = makeEditor(f);
        choose(*next, choice);
        QVERIFY(!next->state->statusMessage());
        QCOMPARE(bytesOf(f.preferences.preferencesFileURL()), before);
    }

    // The settings folder made a file (a path that cannot be a folder): the
    // settings in it could not be read, and the first choice says so as for
    // a file that could not be read; the file stays as it is.
    void aFileForTheSettingsFolderIsToldAsUnread()
    {
        OverlayFixture f;
        const QString folder = f.env.appData();
        QVERIFY(QDir(folder).removeRecursively());
        {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("the user's"), qint64(10));
        }
        f.preferences.preferences();
        auto editor = makeEditor(f);
        editor->state->chooseCardType(cardtypes::cloze);
        QCOMPARE(editor->state->statusMessage(), std::optional(OverlayEditorState::settingsNotKeptNotice));
        QVERIFY(editor->state->isNotice());
        QCOMPARE(bytesOf(folder), QByteArray("the user's"));
    }

    // Anki's answer takes a card type away and the editor falls back to
    // Basic: that change is the app's, and tells nothing; the user's next
    // choice still does.
    void aFallBackOfTheAppsSaysNothing()
    {
        OverlayFixture f;
        f.setPreferences([](PreferencesManager::AppPreferences& prefs) { prefs.cardType = cardtypes::imageOcclusion; });
        bool occlusion = true;
        auto editor = makeEditor(f, &occlusion);
        QCOMPARE(editor->vm->cardType(), cardtypes::imageOcclusion);
        readAtStart(f, false);
        occlusion = false;
        LogCapture log;
        editor->state->availableCardTypesChanged();
        QCOMPARE(editor->vm->cardType(), cardtypes::basic);
        QVERIFY(log.contains(QStringLiteral("⚠️ Not writing preferences.json")));
        QVERIFY(!editor->state->statusMessage());
        editor->state->chooseCardType(cardtypes::cloze);
        QCOMPARE(editor->state->statusMessage(), std::optional(OverlayEditorState::settingsNotKeptNotice));
    }

    // A change that is not kept is a warning (an orange triangle on an
    // orange tint), not a failed action (a red cross); the outcome of a
    // save shown after it is drawn as that outcome again.
    void aNoticeIsDrawnAsAWarning()
    {
        OverlayFixture f;
        readAtStart(f, false);
        OverlayWindow window(windowServices(f));
        window.showOverlay(QStringLiteral("text"), {QStringLiteral("Default")});
        OverlayEditorState* state = window.editorState();
        auto* icon = window.findChild<SymbolLabel*>(QStringLiteral("statusIcon"));
        auto* box = window.findChild<RoundedBox*>(QStringLiteral("statusBox"));
        auto* text = window.findChild<QLabel*>(QStringLiteral("statusText"));
        QVERIFY(icon && box && text);

        state->chooseCardType(cardtypes::cloze);
        QCOMPARE(state->statusMessage(), std::optional(OverlayEditorState::settingsNotKeptNotice));
        QVERIFY(state->isNotice());
        QTRY_VERIFY_WITH_TIMEOUT(text->isVisible(), test::waitLimitMs);
        QVERIFY(icon->isVisible());
        QCOMPARE(icon->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(icon->color(), Theme::orange());
        QCOMPARE(box->fill(), Theme::withOpacity(Theme::orange(), 0.15));
        QVERIFY(text->palette().color(QPalette::WindowText) != Theme::red());

        f.coordinator.saveError = QStringLiteral("Boom");
        state->createCard();
        QTRY_COMPARE_WITH_TIMEOUT(state->statusMessage(), std::optional(QStringLiteral("❌ Boom")), test::waitLimitMs);
        QVERIFY(!state->isNotice());
        QCOMPARE(icon->color(), Theme::red());
        QCOMPARE(box->fill().alpha(), 0);
        QCOMPARE(text->palette().color(QPalette::WindowText), Theme::red());
        window.hideOverlay();
    }

    // A message that comes while the last one's row fades out stays shown
    // once that fade would have ended.
    void aMessageDuringTheFadeOutStays()
    {
        OverlayFixture f;
        OverlayWindow window(windowServices(f));
        window.showOverlay(QStringLiteral("text"), {QStringLiteral("Default")});
        OverlayEditorState* state = window.editorState();
        auto* text = window.findChild<QLabel*>(QStringLiteral("statusText"));
        QVERIFY(text);
        state->setStatusMessage(QStringLiteral("First"));
        QTRY_VERIFY_WITH_TIMEOUT(text->isVisible(), test::waitLimitMs);

        Animations::setInstant(false);
        state->setStatusMessage(std::nullopt);
        state->setStatusMessage(QStringLiteral("Second"));
        // Barrier: an animation as long as the fade, started after it, ends after it.
        bool barrierDone = false;
        Animations::run(&window, 0.0, 1.0, 400, QEasingCurve::Linear, [](const QVariant&) {},
                        [&barrierDone] { barrierDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(barrierDone, test::waitLimitMs);
        Animations::setInstant(true);
        QVERIFY(text->isVisible());
        QCOMPARE(text->text(), QStringLiteral("Second"));
        window.hideOverlay();
    }

    // A card saved without some of its media (the media folder lost them
    // since it was drafted) is saved: the status line says what was left
    // out, drawn as a warning, never as a failure a retry would repeat. The
    // editor closes after it, later than after a success so that it can be
    // read, and the card's media are used up as after any save.
    void aCardSavedWithoutItsMediaIsToldAsANotice_data()
    {
        QTest::addColumn<QString>("notice"); // empty: the card was saved whole
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("closesAfterMs");
        QTest::newRow("saved whole") << QString() << "checkmark.circle.fill" << Theme::green() << 1000;
        QTest::newRow("a spoken sentence lost") << texts::cardSavedWithoutCachedSoundNotice
                                                << "exclamationmark.triangle.fill" << Theme::orange() << 4000;
        QTest::newRow("a word's sound not fetched again") << texts::cardSavedWithoutSoundNotice
                                                          << "exclamationmark.triangle.fill" << Theme::orange() << 4000;
    }
    void aCardSavedWithoutItsMediaIsToldAsANotice()
    {
        QFETCH(QString, notice);
        QFETCH(QString, symbol);
        QFETCH(QColor, colour);
        QFETCH(int, closesAfterMs);
        OverlayFixture f;
        f.onboarding.setIsInGuidedWalkthrough(true);
        if (!notice.isEmpty())
            f.coordinator.saveNotice = notice;
        OverlayWindow window(windowServices(f));
        window.showOverlay(QStringLiteral("Er geht nach Hause."), {QStringLiteral("Default")});
        OverlayEditorState* state = window.editorState();
        QList<int> delays;
        QList<std::function<void()>> actions;
        state->schedule = [&](int ms, std::function<void()> action) {
            delays.append(ms);
            actions.append(std::move(action));
        };
        auto* icon = window.findChild<SymbolLabel*>(QStringLiteral("statusIcon"));
        auto* text = window.findChild<QLabel*>(QStringLiteral("statusText"));
        QVERIFY(state && icon && text);
        window.viewModel()->setGrammarAudioFilename(QStringLiteral("de_Ergehtnach_m_audio.mp3"));

        state->createCard();
        QTRY_VERIFY_WITH_TIMEOUT(state->statusMessage().has_value(), test::waitLimitMs);
        QCOMPARE(*state->statusMessage(), notice.isEmpty() ? QStringLiteral("Card created successfully!") : notice);
        QCOMPARE(state->isNotice(), !notice.isEmpty());
        QCOMPARE(state->isSuccess(), notice.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(text->isVisible(), test::waitLimitMs);
        QCOMPARE(text->text(), *state->statusMessage());
        QCOMPARE(icon->symbol(), symbol);
        QCOMPARE(icon->color(), colour);
        QVERIFY(icon->isVisible());
        // A saved card all the same.
        QVERIFY(f.onboarding.hasCompletedSave());
        QVERIFY(!window.viewModel()->grammarAudioFilename());
        QCOMPARE(delays, QList<int>{closesAfterMs});
        QCOMPARE(f.coordinator.count(QStringLiteral("dismissOverlay")), 0);
        actions.first()();
        QCOMPARE(f.coordinator.count(QStringLiteral("dismissOverlay")), 1);
    }

    // The panel moved by the user into a place that is not saved (the file
    // could not be read, or its write fails) says so in its status line,
    // wrapped to the panel's width; its own resize does not.
    void aPlaceNotSavedIsToldInThePanel_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("line"); // logged for each write that does not happen
        QTest::newRow("could not be read")
            << false << OverlayEditorState::framesNotKeptNotice << QStringLiteral("⚠️ Not writing window_state.json");
        QTest::newRow("could not be written")
            << true << OverlayEditorState::framesNotSavedNotice << QStringLiteral("⚠️ Error writing window_state.json");
    }
    void aPlaceNotSavedIsToldInThePanel()
    {
        QFETCH(bool, readable);
        QFETCH(QString, notice);
        QFETCH(QString, line);
        OverlayFixture f;
        PreferencesManager::WindowState frame;
        frame.mainWindowX = 100;
        frame.mainWindowY = 100;
        frame.mainWindowWidth = 360;
        frame.mainWindowHeight = 560;
        f.preferences.save(frame, f.preferences.windowStateFileURL());
        OverlayWindow window(windowServices(f));
        if (!readable) {
            QVERIFY(test::makeUnreadable(f.preferences.windowStateFileURL()));
            f.preferences.windowState();
        }
        const QByteArray before = bytesOf(f.preferences.windowStateFileURL());
        window.showOverlay(QStringLiteral("text"), {QStringLiteral("Default")});
        OverlayEditorState* state = window.editorState();
        std::optional<FullDisk> full;
        if (readable)
            full.emplace(0);
        LogCapture log;
        window.resize(380, 580);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(line), test::waitLimitMs);
        QVERIFY(!state->statusMessage());

        auto* header = window.findChild<QWidget*>(QStringLiteral("editorHeader"));
        QVERIFY(header);
        const QPoint start(30, 25);
        QTest::mousePress(header, Qt::LeftButton, {}, start);
        QTest::mouseMove(header, start + QPoint(30, 40));
        QTest::mouseRelease(header, Qt::LeftButton, {}, start + QPoint(30, 40));
        QTRY_COMPARE_WITH_TIMEOUT(state->statusMessage(), std::optional(notice), test::waitLimitMs);
        auto* text = window.findChild<QLabel*>(QStringLiteral("statusText"));
        QCOMPARE(text->text(), notice);
        // Laid out in lines inside the panel, not cut at its edge.
        QTRY_VERIFY_WITH_TIMEOUT(text->isVisible() && text->height() >= 2 * text->fontMetrics().height(),
                                 test::waitLimitMs);
        QVERIFY(text->width() < window.width());

        state->setStatusMessage(std::nullopt);
        log.clear();
        QTest::mousePress(header, Qt::LeftButton, {}, start);
        QTest::mouseMove(header, start + QPoint(10, 10));
        QTest::mouseRelease(header, Qt::LeftButton, {}, start + QPoint(10, 10));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(line), test::waitLimitMs);
        QVERIFY(!state->statusMessage());
        window.hideOverlay();
        QCOMPARE(bytesOf(f.preferences.windowStateFileURL()), before);
    }

    // A card type chosen while its write fails, then the panel moved while
    // that write fails too, and the folder can be written again: the choice
    // is written, whole, with the next write of any settings file or at the
    // quit, whichever comes first. The status line tells of each change
    // while it is not kept: once the panel's place is, the choice's notice
    // is back until the choice is kept too. A file whose writes all went
    // through is left as it is.
    void aChoiceNotKeptIsKeptOnceTheFolderCanBeWritten_data()
    {
        QTest::addColumn<bool>("atTheQuit"); // otherwise with the panel's next move
        QTest::newRow("the panel moved again") << false;
        QTest::newRow("the quit") << true;
    }
    void aChoiceNotKeptIsKeptOnceTheFolderCanBeWritten()
    {
        QFETCH(bool, atTheQuit);
        OverlayFixture f;
        // As the app's panel does: the changes a write did not keep are written again.
        SettingsFilesKeeper keeper(f.preferences);
        auto editor = makeEditor(f);
        const auto storedCardType = [&f] {
            return QJsonDocument::fromJson(bytesOf(f.preferences.preferencesFileURL()))
                .object()
                .value(QStringLiteral("cardType"))
                .toString();
        };
        const auto movePanel = [&](double x) {
            f.preferences.setMainWindowPosition(QPointF(x, 120));
            editor->state->noticeIfNotKept(f.preferences.windowStateFileURL());
        };
        QVERIFY(f.preferences.setDeckConfigurations(DeckConfigurationStore{}));
        {
            QFile decks(f.preferences.deckConfigurationsFileURL());
            QVERIFY(decks.open(QIODevice::Append) && decks.write("\n\n") == 2);
        }
        const QByteArray decksBefore = bytesOf(f.preferences.deckConfigurationsFileURL());
        std::optional<FullDisk> full(std::in_place, 0); // no file grows past its first byte
        editor->state->chooseCardType(cardtypes::cloze);
        QCOMPARE(editor->state->statusMessage(), std::optional(OverlayEditorState::settingsNotSavedNotice));
        movePanel(140);
        QCOMPARE(editor->state->statusMessage(), std::optional(OverlayEditorState::framesNotSavedNotice));
        full.reset();
        QVERIFY(storedCardType() != cardtypes::cloze);

        if (atTheQuit) {
            UnkeptChanges::writeAgain();
        } else {
            movePanel(160);
            QCOMPARE(editor->state->statusMessage(), std::optional(OverlayEditorState::settingsNotSavedNotice));
            QVERIFY(editor->state->isNotice());
        }
        QTRY_COMPARE_WITH_TIMEOUT(storedCardType(), cardtypes::cloze, test::waitLimitMs);
        QVERIFY(!editor->state->statusMessage());
        QVERIFY(!editor->state->isNotice());
        QCOMPARE(f.windowStateJson().value(QStringLiteral("mainWindowX")).toDouble(), atTheQuit ? 140.0 : 160.0);
        QCOMPARE(UnkeptChanges::count(), 0);
        QCOMPARE(bytesOf(f.preferences.deckConfigurationsFileURL()), decksBefore);
    }

    // A save that fails shows its line over the notice of a change not
    // kept (the panel's place); once that line has had its time, the notice
    // is back.
    void aNoticeIsBackAfterAFailedSavesLine()
    {
        OverlayFixture f;
        auto editor = makeEditor(f);
        QList<std::function<void()>> later;
        editor->state->schedule = [&later](int, std::function<void()> action) { later.append(std::move(action)); };
        {
            const FullDisk full(0);
            f.preferences.setMainWindowPosition(QPointF(140, 120));
            editor->state->noticeIfNotKept(f.preferences.windowStateFileURL());
        }
        QCOMPARE(editor->state->statusMessage(), std::optional(OverlayEditorState::framesNotSavedNotice));
        f.coordinator.saveError = QStringLiteral("Boom");
        editor->state->createCard();
        QTRY_COMPARE_WITH_TIMEOUT(editor->state->statusMessage(), std::optional(QStringLiteral("❌ Boom")),
                                  test::waitLimitMs);
        QVERIFY(!editor->state->isNotice());
        QCOMPARE(later.size(), 1);
        later.takeFirst()();
        QCOMPARE(editor->state->statusMessage(), std::optional(OverlayEditorState::framesNotSavedNotice));
        QVERIFY(editor->state->isNotice());
    }

    // A change in the editor whose write fails (a full disk) is told in the
    // status line; once the disk has room again, the next write of that
    // file holds it, and the notice goes; a failure after that is told
    // again.
    void aNoticeLastsUntilItsFileIsWrittenAgain_data()
    {
        QTest::addColumn<bool>("place"); // the panel's place; otherwise a choice
        QTest::addColumn<QString>("notice");
        QTest::newRow("a choice") << false << OverlayEditorState::settingsNotSavedNotice;
        QTest::newRow("the panel's place") << true << OverlayEditorState::framesNotSavedNotice;
    }
    void aNoticeLastsUntilItsFileIsWrittenAgain()
    {
        QFETCH(bool, place);
        QFETCH(QString, notice);
        OverlayFixture f;
        OverlayWindow window(windowServices(f));
        window.showOverlay(QStringLiteral("text"), {QStringLiteral("Default")});
        OverlayEditorState* state = window.editorState();
        auto* header = window.findChild<QWidget*>(QStringLiteral("editorHeader"));
        QVERIFY(state && header);
        int changes = 0;
        const auto change = [&] {
            ++changes;
            if (!place) {
                state->chooseCardType(changes % 2 ? cardtypes::cloze : cardtypes::basicReversed);
                return;
            }
            const QPoint start(30, 25);
            QTest::mousePress(header, Qt::LeftButton, {}, start);
            QTest::mouseMove(header, start + QPoint(10, 10 * changes));
            QTest::mouseRelease(header, Qt::LeftButton, {}, start + QPoint(10, 10 * changes));
        };
        QVERIFY(!state->statusMessage());
        {
            const FullDisk full(0);
            change();
            QTRY_COMPARE_WITH_TIMEOUT(state->statusMessage(), std::optional(notice), test::waitLimitMs);
            QVERIFY(state->isNotice());
        }
        QSignalSpy cleared(state, &OverlayEditorState::statusMessageChanged);
        change();
        QTRY_VERIFY_WITH_TIMEOUT(!state->statusMessage(), test::waitLimitMs);
        QVERIFY(!cleared.isEmpty());
        QVERIFY(!state->isNotice());
        // The other file fails and is written again too: only the notice
        // of the file written goes.
        const auto otherWrite = [&f, place](int n) {
            if (place)
                f.preferences.setGrammarType(n ? QStringLiteral("form") : QStringLiteral("order"));
            else
                f.preferences.setSettingsWindowPosition(QPointF(5, n));
        };
        {
            const FullDisk full(0);
            change();
            QTRY_COMPARE_WITH_TIMEOUT(state->statusMessage(), std::optional(notice), test::waitLimitMs);
            otherWrite(0);
        }
        otherWrite(1);
        QCOMPARE(state->statusMessage(), std::optional(notice));
        window.hideOverlay();
    }

    // The panel's frame is two writes, its place and then its size, asked
    // about once both are done. A place whose write failed is carried by
    // the size's write that succeeds: the file holds the place, so nothing
    // is told. A size whose write fails after the place was written is.
    void aFrameIsToldByWhatItsFileHolds_data()
    {
        QTest::addColumn<bool>("placeFails");
        QTest::addColumn<QString>("notice"); // empty: none
        QTest::newRow("place fails, size written") << true << QString();
        QTest::newRow("place written, size fails") << false << OverlayEditorState::framesNotSavedNotice;
    }
    void aFrameIsToldByWhatItsFileHolds()
    {
        QFETCH(bool, placeFails);
        QFETCH(QString, notice);
        OverlayFixture f;
        auto editor = makeEditor(f);
        {
            std::optional<FullDisk> full;
            if (placeFails)
                full.emplace(0);
            f.preferences.setMainWindowPosition(QPointF(140, 120));
        }
        {
            std::optional<FullDisk> full;
            if (!placeFails)
                full.emplace(0);
            f.preferences.setMainWindowSize(QSizeF(380, 580));
        }
        editor->state->noticeIfNotKept(f.preferences.windowStateFileURL());
        QCOMPARE(editor->state->statusMessage(), notice.isEmpty() ? std::nullopt : std::optional(notice));
        // What the next run starts from.
        const QJsonObject frame = f.windowStateJson();
        QCOMPARE(frame.value(QStringLiteral("mainWindowX")).toDouble(), 140.0);
        QCOMPARE(frame.contains(QStringLiteral("mainWindowWidth")), notice.isEmpty());
    }
};

CARDORA_TEST(EditorNoticeTest)

} // namespace cardora

#include "EditorNoticeTest.moc"
