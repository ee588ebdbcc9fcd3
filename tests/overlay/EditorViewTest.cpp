/*
 * Drives the overlay's editor panel and its picture drop zone through real widgets, then checks
 * what is visible, enabled, stored or logged. The editor tests put card type, deck language and
 * window size into a fixture, open an OverlayWindow on it, and compare widgets found by object
 * name with the view model and the fixture's coordinator. The drop zone tests mostly place an
 * ImageDropZoneView directly on a view model and hand it QMimeData. Loading and decoding end
 * later, in the event loop, so those results are waited for with a time limit, while states that
 * must hold at once are checked without waiting.
 */
#include "EncodedImages.h"
#include "OverlayFixture.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/FocusAwareTextEditor.h"
#include "overlay/FeatureToggle.h"
#include "overlay/GrammarTypeSwitcher.h"
#include "overlay/ImageDropZoneView.h"
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"
#include "platform/HttpClient.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace cardora {

using test::OverlayFixture;

namespace {

// Saves a window state before building the window, so the height under test comes in through the
// preferences. Card type, deck language and other settings the first showing depends on have to be
// set on the fixture before this call. The window is given the fixture's services, so callers
// declare the fixture first and it is destroyed last.
std::unique_ptr<OverlayWindow> openPanel(OverlayFixture& f, const QString& text = QStringLiteral("captured"),
                                         int windowHeight = 560)
{
    PreferencesManager::WindowState state;
    state.mainWindowX = 50;
    state.mainWindowY = 50;
    state.mainWindowWidth = 500;
    state.mainWindowHeight = windowHeight;
    f.preferences.save(state, f.preferences.windowStateFileURL());
    auto window = std::make_unique<OverlayWindow>(
        OverlayWindow::Services{f.preferences, f.coordinator, f.workflows, &f.onboarding, nullptr});
    window->showOverlay(text, {QStringLiteral("Default"), QStringLiteral("German")});
    // Callers check visibility straight after this returns, mostly without waiting, so updates
    // queued by the showing have to be through by then.
    test::settleQueued();
    return window;
}

// Searches the whole widget tree by object name and type. The result is null when no child has
// that name or when it is not a T, so renaming a widget in the editor breaks the tests here.
template <typename T = QWidget>
T* find(OverlayWindow& window, const QString& name)
{
    return window.findChild<T*>(name);
}

// Asks whether the widget would be visible if the window were, so the answer does not depend on
// the window being on screen. A missing widget counts as hidden: a row may be left out or merely
// hidden.
bool shown(OverlayWindow& window, const QString& name)
{
    QWidget* widget = find(window, name);
    return widget && widget->isVisibleTo(&window);
}

QString labelText(OverlayWindow& window, const QString& name)
{
    auto* label = find<QLabel>(window, name);
    return label && label->isVisibleTo(&window) ? label->text() : QStringLiteral("<none>");
}

// A tiny picture of 8 by 6 pixels in one colour. Tests call it again with the same colour to get
// the expected bytes, and use different colours to tell which of two sources was taken.
QByteArray pngBytes(QColor color = Qt::red)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    return test::encoded(image);
}

// Noise, so that the file is about as large as the picture.
QByteArray noisyPng(QSize size)
{
    return test::encoded(test::noise(size));
}

} // namespace

// Qt Test fills a table from each slot ending in _data, then runs the slot of the same name once
// per row. Each run builds its own fixture and panel, so no window or preference is carried over
// from one row to the next.
class EditorViewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. With animations instant, end states such as a switch's knob
    // position can be compared right after a click.
    void initTestCase() { Animations::setInstant(true); }

    void fieldLabelsInBothLayouts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        // The editor is the panel less its 10-pixel shadow margin on each side.
        QTest::newRow("basic 499") << "Basic" << 519 << true << "Question" << "Answer";
        // The two rows enclose the limit: 519 less 20 leaves 499 and the fields stand side by
        // side, 520 less 20 leaves 500 and they stack. The stacked layout also has the longer
        // labels.
        QTest::newRow("basic 500") << "Basic" << 520 << false << "Question (Front)" << "Answer (Back)";
        QTest::newRow("reversed stacked") << "Basic (and reversed)" << 600 << false << "Front" << "Back";
        QTest::newRow("cloze side by side") << "Cloze" << 430 << true << "Question" << "Answer";
        QTest::newRow("vocabulary stacked") << "Vocabulary" << 600 << false << "Word + IPA + Audio (Front)"
                                            << "Image (Back)";
        QTest::newRow("vocabulary side by side") << "Vocabulary" << 480 << true << "Word + IPA" << "Image";
        // At 700 the height is far above the limit of 500, yet this type and the next stay side by
        // side: for them the height does not decide.
        QTest::newRow("grammar") << "Grammar" << 700 << true << "Sentence" << "Answer";
        QTest::newRow("occlusion") << "Image Occlusion" << 700 << true << "Drop Diagram" << "<none>";
    }
    void fieldLabelsInBothLayouts()
    {
        QFETCH(QString, type);
        QFETCH(int, windowHeight);
        QFETCH(bool, sideBySide);
        OverlayFixture f;
        f.coordinator.imageOcclusion = true;
        // The language belongs to a deck, so the name must be one that openPanel offers; Default
        // is the first of its two.
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        f.setPreferences([&](auto& p) { p.cardType = type; });
        auto window = openPanel(f, QStringLiteral("captured"), windowHeight);
        // Guards the row: had the panel fallen back to another card type, the label checks below
        // would be testing the wrong one.
        QCOMPARE(window->viewModel()->cardType(), type);
        // Waited for before the labels are read, because their wording depends on the layout:
        // "Question" side by side, "Question (Front)" stacked.
        QTRY_COMPARE_WITH_TIMEOUT(window->contentView()->isSideBySide(), sideBySide, test::waitLimitMs);
        // QTEST takes the expected value from the column named in its second argument, so question
        // and answer need no QFETCH.
        QTEST(labelText(*window, QStringLiteral("questionLabel")), "question");
        QTEST(labelText(*window, QStringLiteral("answerLabel")), "answer");
        // Compared with the type instead of a column, so that every row also proves these parts
        // hidden for the types they do not belong to.
        QCOMPARE(shown(*window, QStringLiteral("clozeButtonsRow")), type == QStringLiteral("Cloze"));
        QCOMPARE(shown(*window, QStringLiteral("grammarTypeRow")), type == QStringLiteral("Grammar"));
        QCOMPARE(shown(*window, QStringLiteral("imageField")), type == QStringLiteral("Grammar"));
        QCOMPARE(shown(*window, QStringLiteral("questionDropZone")), type == QStringLiteral("Image Occlusion"));
        QCOMPARE(shown(*window, QStringLiteral("answerDropZone")), type == QStringLiteral("Vocabulary"));
    }

    void bannerAndCreateButtonFollowTheAnkiStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("install");
        QTest::newRow("connected") << "Connected" << "<none>" << false;
        // Nothing is said to be wrong before the first check has answered.
        QTest::newRow("checking") << "Checking..." << "<none>" << false;
        QTest::newRow("not running") << "Anki is not running" << "Anki is not running - Please open Anki" << false;
        // Of the four states only this one offers the install button. Retry is expected here and
        // in the row above.
        QTest::newRow("not installed") << "AnkiConnect not installed" << "AnkiConnect is not installed" << true;
    }
    void bannerAndCreateButtonFollowTheAnkiStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, install);
        OverlayFixture f;
        auto window = openPanel(f);
        // Set after the panel is open, so this covers a change of status reaching widgets that are
        // already showing.
        f.coordinator.setStatus(status);
        QFETCH(QString, banner);
        QCOMPARE(shown(*window, QStringLiteral("ankiConnectionBanner")), banner != QStringLiteral("<none>"));
        if (banner != QStringLiteral("<none>"))
            QCOMPARE(labelText(*window, QStringLiteral("ankiStatusText")), banner);
        QCOMPARE(shown(*window, QStringLiteral("installAnkiConnectButton")), install);
        auto* create = find<ChromelessButton>(*window, QStringLiteral("createButton"));
        // Stricter than the banner: while the status is "Checking..." no banner shows, but a card
        // still cannot be created.
        QCOMPARE(create->isEnabled(), status == QStringLiteral("Connected"));
        QCOMPARE(create->text(), QStringLiteral("Ctrl+Enter to save"));
        // Pressing a button that is not visible would prove nothing, so the clicks are made only
        // in the states that show the button.
        if (install) {
            QTest::mouseClick(find(*window, QStringLiteral("installAnkiConnectButton")), Qt::LeftButton);
            QCOMPARE(f.coordinator.count(QStringLiteral("showAnkiConnectInstructions")), 1);
        }
        if (banner != QStringLiteral("<none>")) {
            QTest::mouseClick(find(*window, QStringLiteral("retryButton")), Qt::LeftButton);
            // Exactly one call, so neither opening the panel nor the change of status may have
            // asked for a check by itself.
            QCOMPARE(f.coordinator.count(QStringLiteral("checkAnkiConnection")), 1);
        }
    }

    void progressAndWarningRows()
    {
        OverlayFixture f;
        auto window = openPanel(f);
        OverlayViewModel* vm = window->viewModel();
        QVERIFY(!shown(*window, QStringLiteral("generatingRow")));
        vm->setCharacterLimitWarning(QStringLiteral("Text exceeds 2000 characters. Only the first 2000 characters will be used."));
        // The markup is there on purpose: an error message must appear letter for letter, tags
        // included.
        vm->setAiError(QStringLiteral("The AI is <b>busy</b>."));
        QVERIFY(shown(*window, QStringLiteral("characterLimitWarningRow")));
        QCOMPARE(labelText(*window, QStringLiteral("aiErrorText")), QStringLiteral("The AI is <b>busy</b>."));
        // The text alone would not show this, since text() returns the raw string in any format. A
        // label left on automatic detection would draw the word in bold.
        QCOMPARE(find<QLabel>(*window, QStringLiteral("aiErrorText"))->textFormat(), Qt::PlainText);
        // Generating hides the error without discarding it: once it ends, the row returns although
        // the error was not set again.
        vm->setIsGenerating(true);
        QVERIFY(shown(*window, QStringLiteral("generatingRow")));
        QVERIFY(!shown(*window, QStringLiteral("aiErrorRow")));
        vm->setIsGenerating(false);
        QVERIFY(shown(*window, QStringLiteral("aiErrorRow")));
    }

    void switchesByCardTypeAndLanguage_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("switches");
        // Among the vocabulary rows only "ja" expects the stroke order switch; "de" and the
        // capital "ZH" get the AI switch alone.
        QTest::newRow("vocabulary ja") << "Vocabulary" << "ja" << QStringList{"aiToggle", "strokeOrderToggle"};
        QTest::newRow("vocabulary de") << "Vocabulary" << "de" << QStringList{"aiToggle"};
        QTest::newRow("vocabulary ZH") << "Vocabulary" << "ZH" << QStringList{"aiToggle"};
        QTest::newRow("occlusion") << "Image Occlusion" << "de" << QStringList{"aiToggle", "occlusionModeToggle"};
        QTest::newRow("basic") << "Basic" << "zh" << QStringList{"aiToggle"};
    }
    void switchesByCardTypeAndLanguage()
    {
        QFETCH(QString, type);
        QFETCH(QString, language);
        QFETCH(QStringList, switches);
        OverlayFixture f;
        f.coordinator.imageOcclusion = true;
        f.setDeckLanguage(QStringLiteral("Default"), language);
        f.setPreferences([&](auto& p) { p.cardType = type; });
        auto window = openPanel(f);
        QStringList names;
        // findChildren returns hidden children too, so a switch that does not apply has to be
        // absent from the column. Comparing the lists also fixes the number and order of the
        // switches.
        for (auto* toggle : find(*window, QStringLiteral("toggleColumn"))->findChildren<FeatureToggle*>())
            names << toggle->objectName();
        QCOMPARE(names, switches);
        QCOMPARE(find(*window, QStringLiteral("aiToggle"))->toolTip(),
                 QStringLiteral("Use AI to automatically generate flashcards from selected text"));
    }

    void occlusionSwitchShowsItsMode()
    {
        OverlayFixture f;
        f.coordinator.imageOcclusion = true;
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Image Occlusion"); });
        auto window = openPanel(f);
        auto* toggle = find<FeatureToggle>(*window, QStringLiteral("occlusionModeToggle"));
        // The knob carries the mode, "1" for hide one and "A" for hide all, and the tooltip has to
        // change along with it.
        QCOMPARE(toggle->knobText(), QStringLiteral("1"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide One: Red box on single label"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->knobText(), QStringLiteral("A"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide All: Gray boxes on all labels, red on answer"));
        // 1.0 is the knob's place when switched on. It can be read straight after the click only
        // because animations are instant here.
        QCOMPARE(toggle->knobPosition(), 1.0);
        // The click has to reach the stored preferences, not just the switch.
        QVERIFY(f.preferences.preferences().imageOcclusionHideAll);
    }

    void refusedAISwitchShowsTheSignInRow()
    {
        OverlayFixture f;
        auto window = openPanel(f);
        QList<std::function<void()>> delayed;
        // Collects the delayed actions and ignores their delay, so the test runs each one by hand
        // and can look at the state in between. It must be in place before the click that
        // schedules them.
        window->editorState()->schedule = [&delayed](int, std::function<void()> action) { delayed.append(std::move(action)); };
        QTest::mouseClick(find(*window, QStringLiteral("aiToggle")), Qt::LeftButton);
        QVERIFY(shown(*window, QStringLiteral("signInWarningRow")));
        // Their order matters below: the first resets the switch, the second takes the row away.
        QCOMPARE(delayed.size(), 2);
        // The switch springs back, the row stays; then the row goes.
        delayed.at(0)();
        QTRY_VERIFY_WITH_TIMEOUT(!find<FeatureToggle>(*window, QStringLiteral("aiToggle"))->isChecked(), test::waitLimitMs);
        QVERIFY(shown(*window, QStringLiteral("signInWarningRow")));
        // The window's smallest height grows with the row, 390 with it and 330 without, so the 60
        // pixels must be given back when the row goes.
        QCOMPARE(window->minimumWindowSize().height(), 390);
        delayed.at(1)();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(*window, QStringLiteral("signInWarningRow")), test::waitLimitMs);
        QCOMPARE(window->minimumWindowSize().height(), 330);
    }

    void typingAndTabWorkThroughTheFields()
    {
        OverlayFixture f;
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Cloze"); });
        auto window = openPanel(f, QStringLiteral("Paris is the capital of France."));
        auto* question = find<FocusAwareTextEditor>(*window, QStringLiteral("questionEditor"));
        QVERIFY(question);
        QTextCursor cursor = question->textCursor();
        // Setting the position to 0 and then to 5 with the anchor kept selects the five letters of
        // "Paris".
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        question->setTextCursor(cursor);
        // The editor state has to know the selection before the cloze button is pressed; checked
        // here, a failure is not mistaken for one in the wrapping.
        QCOMPARE(window->editorState()->frontSelectedText(), QStringLiteral("Paris"));
        QTest::mouseClick(find(*window, QStringLiteral("newClozeButton")), Qt::LeftButton);
        // The button changes the text in the view model, and the next check makes sure the editor
        // widget follows it.
        QCOMPARE(window->viewModel()->frontText(), QStringLiteral("{{c1::Paris}} is the capital of France."));
        QCOMPARE(question->toPlainText(), window->viewModel()->frontText());
        // Tab has to move the focus to the back field instead of typing a tab character into the
        // question.
        QTest::keyClick(question, Qt::Key_Tab);
        QCOMPARE(window->editorState()->focusedField(), OverlayEditorState::FocusedField::back);
        auto* answer = find<FocusAwareTextEditor>(*window, QStringLiteral("answerEditor"));
        QTest::keyClicks(answer, QStringLiteral("A city"));
        // The other direction: letters typed into the widget end up in the view model.
        QCOMPARE(window->viewModel()->backText(), QStringLiteral("A city"));
    }

    void translationRowOnlyForVocabulary()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Vocabulary"); });
        auto window = openPanel(f);
        QVERIFY(!shown(*window, QStringLiteral("translationRow")));
        // An empty translation already opens the row; what hid it above was that no translation
        // had been set at all.
        window->viewModel()->setTranslation(QString());
        QVERIFY(shown(*window, QStringLiteral("translationRow")));
        window->viewModel()->setTranslation(QStringLiteral("house"));
        QCOMPARE(labelText(*window, QStringLiteral("translationText")), QStringLiteral("house"));
        // The test leaves the translation alone here: changing to another card type must be enough
        // to hide the row.
        window->editorState()->chooseCardType(QStringLiteral("Basic"));
        QVERIFY(!shown(*window, QStringLiteral("translationRow")));
    }

    void statusRowAndCreateButtonWhileSaving()
    {
        OverlayFixture f;
        // With the gate closed the save begun by the click cannot finish, so the busy button can
        // be checked without racing against the result.
        f.coordinator.saveGate.closed = true;
        auto window = openPanel(f);
        auto* create = find<ChromelessButton>(*window, QStringLiteral("createButton"));
        QTest::mouseClick(create, Qt::LeftButton);
        QVERIFY(create->isBusy());
        QCOMPARE(create->text(), QStringLiteral("Creating..."));
        QVERIFY(!create->isEnabled());
        // Set while the save is still waiting and before the gate opens. A refused connection must
        // be told to the user as "Anki is not running", not in the error's own words.
        f.coordinator.saveFailure = std::make_exception_ptr(
            HttpError(HttpError::Kind::refused, QStringLiteral("Connection refused")));
        f.coordinator.saveGate.open();
        QTRY_VERIFY_WITH_TIMEOUT(shown(*window, QStringLiteral("statusRow")), test::waitLimitMs);
        QCOMPARE(labelText(*window, QStringLiteral("statusText")), QStringLiteral("❌ Anki is not running"));
        // After a failure the button has to be usable again, so the same card can be tried once
        // more.
        QVERIFY(create->isEnabled());
    }

    // The status row shows one mark: its own symbol for a success, the
    // message's own cross for a failure.
    void statusRowShowsOneMark_data()
    {
        QTest::addColumn<QString>("saveError");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("symbol");
        // A null error stands for a save that works; the test checks for null and leaves the
        // coordinator's error unset.
        QTest::newRow("saved") << QString() << "Card created successfully!" << true;
        QTest::newRow("empty note") << "AnkiConnect error: cannot create note because it is empty"
                                    << "❌ AnkiConnect error: cannot create note because it is empty" << false;
        QTest::newRow("duplicate") << "AnkiConnect error: cannot create note because it is a duplicate"
                                   << "❌ AnkiConnect error: cannot create note because it is a duplicate" << false;
    }
    void statusRowShowsOneMark()
    {
        QFETCH(QString, saveError);
        QFETCH(bool, symbol);
        OverlayFixture f;
        if (!saveError.isNull())
            f.coordinator.saveError = saveError;
        // Opened without text, and the card is created through the editor state directly, since
        // only the outcome row matters here.
        auto window = openPanel(f, QString());
        window->editorState()->createCard();
        QTRY_VERIFY_WITH_TIMEOUT(shown(*window, QStringLiteral("statusRow")), test::waitLimitMs);
        QTEST(labelText(*window, QStringLiteral("statusText")), "text");
        QCOMPARE(shown(*window, QStringLiteral("statusIcon")), symbol);
    }

    void headerShowsTheAppSymbol()
    {
        OverlayFixture f;
        auto window = openPanel(f);
        auto* header = find(*window, QStringLiteral("editorHeader"));
        QVERIFY(header);
        // Searched for inside the header, so an icon of that name elsewhere in the window would
        // not do.
        auto* icon = header->findChild<QLabel*>(QStringLiteral("editorHeaderIcon"));
        QVERIFY(icon && icon->isVisibleTo(window.get()));
        QCOMPARE(icon->size(), QSize(18, 18));
        // A label keeps its 18 by 18 size without a picture as well, so the size check alone is
        // not enough.
        QVERIFY(!icon->pixmap().isNull());
        // Left of the title.
        const auto labels = header->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        // The title has no object name to rely on here, so it is recognised by its text. Only
        // direct children are taken, because a label's geometry is measured within its own parent.
        for (QLabel* label : labels) {
            if (label->text() == QStringLiteral("Cardora"))
                QVERIFY(icon->geometry().right() < label->geometry().left());
        }
    }

    void grammarSwitcherRebuildsTheQuestion()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("en"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Grammar"); });
        auto window = openPanel(f, QStringLiteral("She has gone to school."));
        // The answer is taken out of the sentence and leaves a gap: "She has gone to school."
        // becomes "She _ to school."
        window->editorState()->handleAnswerTab(QStringLiteral("has gone"), true);
        QCOMPARE(window->viewModel()->frontText(), QStringLiteral("She _ to school."));
        auto* switcher = find<GrammarTypeSwitcher>(*window, QStringLiteral("grammarTypeSwitcher"));
        // No grammar type was set in the preferences, so "choice" is the starting type.
        QCOMPARE(switcher->selectedType(), QStringLiteral("choice"));
        QTest::mouseClick(switcher->segment(QStringLiteral("order")), Qt::LeftButton);
        // For "order" the gap closes and the answer moves to a second line in brackets, so the
        // question cannot simply keep the text made for "choice".
        QTRY_COMPARE_WITH_TIMEOUT(window->viewModel()->frontText(), QStringLiteral("She to school.\n(has gone)"), test::waitLimitMs);
        // The chosen type is stored as a preference, not only held by the open panel.
        QCOMPARE(f.preferences.preferences().grammarType, QStringLiteral("order"));
    }
};

// A true result from handleImageDrop means only that the drop was taken up. A cut file or an ftp
// link gives true as well and fails later, so the tests look at the view model and the log for the
// outcome.
class DropZoneTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Animations::setInstant(true); }

    void droppedLinks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("image");
        // The beginning of the expected log line. The success texts stop at the bracket, leaving
        // the details that follow it open.
        QTest::addColumn<QString>("logged");
        const QByteArray page("<html><body>page</body></html>");
        QTest::newRow("image") << 200 << QByteArray("image/png") << pngBytes() << true << "✅ Downloaded image (";
        // The body is a perfectly good picture, so the status code alone must be the reason for
        // refusing it.
        QTest::newRow("404") << 404 << QByteArray("image/png") << pngBytes() << false
                             << "❌ Failed to download image: HTTP error";
        QTest::newRow("html") << 200 << QByteArray("text/html") << page << false
                              << "❌ Downloaded data is not a valid image";
        // Its header is whole; the picture is not.
        const QByteArray noise = noisyPng(QSize(300, 200));
        QTest::newRow("a picture cut to a third") << 200 << QByteArray("image/png") << noise.left(noise.size() / 3)
                                                  << false << "❌ Downloaded data is not a valid image";
        // Qt decodes the part of a cut JPEG it has and fills the rest with grey.
        const QImage photo = test::noise(QSize(300, 200));
        const QByteArray jpeg = test::encoded(photo, "JPEG");
        QTest::newRow("a JPEG cut in half") << 200 << QByteArray("image/jpeg") << jpeg.left(jpeg.size() / 2) << false
                                            << "❌ Downloaded data is not a valid image";
        // Its thumbnail ends whole inside the part that came.
        const QByteArray withThumbnail = test::jpegWithThumbnail(photo);
        QTest::newRow("a JPEG with a thumbnail, cut in half")
            << 200 << QByteArray("image/jpeg") << withThumbnail.left(withThumbnail.size() / 2) << false
            << "❌ Downloaded data is not a valid image";
        // The same file uncut has to pass, so a picture nested inside another must not count as
        // damage in itself.
        QTest::newRow("a JPEG with a thumbnail") << 200 << QByteArray("image/jpeg") << withThumbnail << true
                                                 << "✅ Downloaded image (";
        // A progressive JPEG stores the picture in several passes. The check must therefore not
        // stop after the first one, and two thirds of the file, as in the next row, must not pass
        // for a coarse but complete picture.
        const QByteArray progressive = test::progressiveJpeg(photo);
        QTest::newRow("a progressive JPEG") << 200 << QByteArray("image/jpeg") << progressive << true
                                            << "✅ Downloaded image (";
        QTest::newRow("a progressive JPEG cut short")
            << 200 << QByteArray("image/jpeg") << progressive.left(progressive.size() * 2 / 3) << false
            << "❌ Downloaded data is not a valid image";
        // Some cameras write more after the picture's end.
        QTest::newRow("a JPEG with bytes after its end") << 200 << QByteArray("image/jpeg")
                                                         << jpeg + QByteArray(4000, '\x5A') << true
                                                         << "✅ Downloaded image (";
        // Photos past the bitmap Qt decodes whole: JPEG and PNG read scaled
        // down; WebP whole, under a bound of ours.
        QTest::newRow("an 8000x6000 JPEG photo") << 200 << QByteArray("image/jpeg") << test::largePicture("JPEG")
                                                 << true << "✅ Downloaded image (";
        QTest::newRow("an 8000x6000 PNG") << 200 << QByteArray("image/png") << test::largePicture("PNG") << true
                                          << "✅ Downloaded image (";
        // Qt reads and writes WebP through an optional plugin. Without it the sample could not be
        // made, so the row is left out instead of failing.
        if (QImageWriter::supportedImageFormats().contains("webp"))
            QTest::newRow("an 8000x6000 WebP") << 200 << QByteArray("image/webp") << test::largePicture("WEBP")
                                               << true << "✅ Downloaded image (";
        // The sizes leave a wide gap around the bound: 8000 by 6000 is 48 million pixels and must
        // be accepted, 20000 by 20000 is 400 million and must be refused with its size named.
        QTest::newRow("a picture past the bound") << 200 << QByteArray("image/x-portable-pixmap")
                                                  << test::pastTheBoundHeader() << false
                                                  << "❌ Downloaded image too large to read: 20000x20000 pixels";
    }
    void droppedLinks()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, image);
        QFETCH(QString, logged);
        OverlayFixture f;
        test::StubHttpServer server;
        server.route("GET", QStringLiteral("/picture"), test::StubResponse::text(body, status, contentType));
        OverlayViewModel vm(QString(), f.preferences);
        const QByteArray old = pngBytes(Qt::blue);
        // A picture is already chosen before the drop, so that a failed download can be shown to
        // leave it untouched.
        vm.setSelectedImageData(old);
        ImageDropZoneView zone(&vm);
        // Started before the drop, so that no line of the download is missed.
        test::LogCapture log;
        QMimeData mime;
        mime.setUrls({server.url(QStringLiteral("/picture"))});
        QVERIFY(zone.handleImageDrop(&mime));
        // The loading state must be on as soon as the drop returns; the answer can arrive only
        // once the event loop runs.
        QVERIFY(zone.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!zone.isLoading(), test::waitLimitMs);
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        // On success the bytes are kept exactly as the server sent them, not encoded again; on
        // failure the blue picture is still there.
        QCOMPARE(*vm.selectedImageData(), image ? body : old);
        // The first picture was set as bare data, so a link can only have come from a successful
        // download.
        QCOMPARE(vm.selectedImageURL().has_value(), image);
    }

    // A picture is decoded once; resizing the zone scales that decoded
    // picture. A large one is decoded on a worker and still shown.
    void aPictureIsDecodedOncePerChoice_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("small") << QSize(8, 6) << false;
        QTest::newRow("large") << QSize(1400, 1000) << false;
        // The file's check that it holds a picture is that decode.
        QTest::newRow("small file") << QSize(8, 6) << true;
        QTest::newRow("large file") << QSize(1400, 1000) << true;
    }
    void aPictureIsDecodedOncePerChoice()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fromFile);
        OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        zone.resize(300, 200);
        // The preview is checked with isVisible below, which is true only if the zone itself is
        // shown.
        zone.show();
        // Noise, so the large picture's file is large too.
        const QByteArray bytes = noisyPng(size);
        QTemporaryDir dir;
        if (fromFile) {
            QFile file(dir.filePath(QStringLiteral("picture.png")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            // Closed first, so that all the bytes are on disk when the zone reads the file.
            file.close();
            zone.loadLocalImage(QUrl::fromLocalFile(file.fileName()));
            QTRY_VERIFY_WITH_TIMEOUT(vm.selectedImageData().has_value(), test::waitLimitMs);
            QCOMPARE(*vm.selectedImageData(), bytes);
        } else {
            vm.setSelectedImageData(bytes);
        }
        auto* preview = zone.findChild<QLabel*>(QStringLiteral("dropPreview"));
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && !preview->pixmap().isNull(), test::waitLimitMs);
        QCOMPARE(zone.decodeCount(), 1);
        const QSize first = preview->pixmap().size();
        // Events are processed after each size, so every one of the four resizes takes effect by
        // itself and a decode for any of them would raise the count.
        for (int width : {320, 400, 260, 500}) {
            zone.resize(width, 220);
            QCoreApplication::processEvents();
        }
        QCOMPARE(zone.decodeCount(), 1);
        // Only the large picture has to change, between a zone of 300 by 200 and one of 500 by
        // 220. The 8 by 6 picture is smaller than all of these sizes.
        if (size.width() > 100)
            QVERIFY(preview->pixmap().size() != first);   // scaled anew from the decoded picture
        // Removing the picture hides the preview and must not cost another decode.
        vm.setSelectedImageData(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->isVisible(), test::waitLimitMs);
        QCOMPARE(zone.decodeCount(), 1);
    }

    // Few bytes may hold many pixels, or a minute of work: every picture,
    // the smallest too, is decoded away from this thread.
    void noPictureIsDecodedOnTheGuiThread_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("8x6") << pngBytes();
        // One flat colour packs 48 million pixels into few bytes, so the size of the data is no
        // measure of the work.
        QTest::newRow("8000x6000, flat") << test::largePicture("PNG");
    }
    void noPictureIsDecodedOnTheGuiThread()
    {
        QFETCH(QByteArray, bytes);
        OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        zone.resize(300, 200);
        zone.show();
        auto* preview = zone.findChild<QLabel*>(QStringLiteral("dropPreview"));
        vm.setSelectedImageData(bytes);
        // No events have run since the picture was set, so a pixmap at this point could only have
        // been decoded on this thread.
        QVERIFY(preview->pixmap().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && !preview->pixmap().isNull(), test::waitLimitMs);
        QCOMPARE(zone.decodeCount(), 1);
    }

    // A picture file of any size a camera makes is attached and shown; a
    // cut one is refused as a cut download is.
    void droppedFilesOfEverySize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("logged");
        QTest::newRow("an 8000x6000 JPEG photo") << test::largePicture("JPEG") << true << "✅ Loaded local image (";
        QTest::newRow("an 8000x6000 PNG") << test::largePicture("PNG") << true << "✅ Loaded local image (";
        // Left out where Qt has no WebP support, as for the downloads.
        if (QImageWriter::supportedImageFormats().contains("webp"))
            QTest::newRow("an 8000x6000 WebP") << test::largePicture("WEBP") << true << "✅ Loaded local image (";
        const QByteArray jpeg = test::encoded(test::noise(QSize(300, 200)), "JPEG");
        QTest::newRow("a JPEG cut in half") << jpeg.left(jpeg.size() / 2) << false << "❌ File is not a valid image";
        QTest::newRow("a picture past the bound") << test::pastTheBoundHeader() << false
                                                  << "❌ Image file too large to read: 20000x20000 pixels";
    }
    void droppedFilesOfEverySize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, attached);
        QFETCH(QString, logged);
        OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        zone.resize(300, 200);
        zone.show();
        QTemporaryDir dir;
        // The name has no extension, so the kind of picture has to be found from the content.
        QFile file(dir.filePath(QStringLiteral("picture")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        test::LogCapture log;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file.fileName())});
        QVERIFY(zone.handleImageDrop(&mime));
        QTRY_VERIFY2_WITH_TIMEOUT(log.contains(logged), qPrintable(log.lines().join('\n')), test::waitLimitMs);
        auto* preview = zone.findChild<QLabel*>(QStringLiteral("dropPreview"));
        if (attached) {
            // Not waited for: the bytes must be in the view model by the time the log line is
            // seen. The preview comes later, when the decode is done.
            QCOMPARE(*vm.selectedImageData(), bytes);
            QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && !preview->pixmap().isNull(), test::waitLimitMs);
            QCOMPARE(zone.decodeCount(), 1);
        } else {
            // Nothing was chosen before this drop, so a refused file must leave the view model
            // empty and the preview hidden.
            QVERIFY(!vm.selectedImageData());
            QVERIFY(!preview->isVisible());
        }
    }

    void otherSchemesAreNeverFetched()
    {
        OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        test::LogCapture log;
        QMimeData mime;
        mime.setUrls({QUrl(QStringLiteral("ftp://example.org/a.png"))});
        QVERIFY(zone.handleImageDrop(&mime));
        QTRY_VERIFY_WITH_TIMEOUT(!zone.isLoading(), test::waitLimitMs);
        // The refusal is reported like a failed download, although the scheme is not HTTP.
        QVERIFY(log.contains(QStringLiteral("HTTP error")));
        QVERIFY(!vm.selectedImageData());
    }

    // An image viewer offers the file's link and the picture, and encodes
    // the picture only when asked: with a link there, the picture is never
    // asked for.
    void aDropWithALinkNeverAsksForThePicture()
    {
        // Offers a PNG on top of its ordinary formats without holding one, and notes every format
        // whose data is requested. Merely listing the formats is not recorded, so the zone may
        // look at what is on offer.
        class RecordingMime : public QMimeData {
        public:
            mutable QStringList asked;
            QStringList formats() const override { return QMimeData::formats() << QStringLiteral("image/png"); }
            bool hasFormat(const QString& format) const override { return formats().contains(format); }

        protected:
            // The accessors of QMimeData get their data through this method, so overriding it
            // catches reads of links and pictures alike.
            QVariant retrieveData(const QString& format, QMetaType type) const override
            {
                asked << format;
                if (format == QLatin1String("image/png"))
                    return pngBytes(Qt::green);
                return QMimeData::retrieveData(format, type);
            }
        };
        OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngBytes());
        }
        test::LogCapture log;
        RecordingMime both;
        both.setUrls({QUrl::fromLocalFile(picture)});
        QVERIFY(zone.handleImageDrop(&both));
        QTRY_VERIFY_WITH_TIMEOUT(vm.selectedImageData().has_value(), test::waitLimitMs);
        // Red comes from the file, green from the mime data, so the colour shows which of the two
        // was used.
        QCOMPARE(*vm.selectedImageData(), pngBytes());
        QVERIFY2(!both.asked.contains(QStringLiteral("image/png")), qPrintable(both.asked.join(' ')));
        // Only one link is dropped; the two items are the formats on offer, the link list and the
        // picture.
        QVERIFY(log.contains(QStringLiteral("📦 Received drop with 2 items")));

        // The picture alone is asked for.
        RecordingMime pictureOnly;
        QVERIFY(zone.handleImageDrop(&pictureOnly));
        // Reading through the optional while waiting works because the picture from the first drop
        // is still chosen until the green one replaces it.
        QTRY_COMPARE_WITH_TIMEOUT(*vm.selectedImageData(), pngBytes(Qt::green), test::waitLimitMs);
        QVERIFY(pictureOnly.asked.contains(QStringLiteral("image/png")));
    }

    void droppedFilesAndImageData()
    {
        OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        const QString text = dir.filePath(QStringLiteral("notes.txt"));
        {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngBytes());
            QFile other(text);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("just words");
        }
        QMimeData notImage;
        // The text file stands first, so the picture behind it must not be picked up.
        notImage.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(picture)});
        QVERIFY(zone.handleImageDrop(&notImage));   // only the first file counts
        QMimeData folder;
        folder.setUrls({QUrl::fromLocalFile(dir.path())});
        QVERIFY(zone.handleImageDrop(&folder));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(text)});
        // The two drops before this were not waited for; whatever becomes of them, the picture of
        // this one has to be what remains.
        QVERIFY(zone.handleImageDrop(&files));
        QTRY_VERIFY_WITH_TIMEOUT(vm.selectedImageData().has_value(), test::waitLimitMs);
        QCOMPARE(*vm.selectedImageData(), pngBytes());
        QCOMPARE(vm.selectedImageURL(), std::optional<QUrl>(QUrl::fromLocalFile(picture)));

        // Raw picture data replaces the picture and keeps the source.
        QMimeData raw;
        // Green, to tell it from the red picture in the file; there is no link in this drop.
        raw.setData(QStringLiteral("image/png"), pngBytes(Qt::green));
        QVERIFY(zone.handleImageDrop(&raw));
        QTRY_COMPARE_WITH_TIMEOUT(*vm.selectedImageData(), pngBytes(Qt::green), test::waitLimitMs);
        QCOMPARE(vm.selectedImageURL(), std::optional<QUrl>(QUrl::fromLocalFile(picture)));
        // Shown with its preview, which the picture helper reads.
        QTRY_VERIFY_WITH_TIMEOUT(zone.findChild<QWidget*>(QStringLiteral("removeImageButton"))->isVisibleTo(&zone),
                                 test::waitLimitMs);

        QMimeData nothing;
        nothing.setText(QStringLiteral("plain words"));
        // Plain text is the one drop here that is not taken up, and the false result says so at
        // once.
        QVERIFY(!zone.handleImageDrop(&nothing));

        zone.findChild<QAbstractButton*>(QStringLiteral("removeImageButton"))->click();
        // The raw picture had kept the file's link, so removing has to clear both the data and the
        // link.
        QVERIFY(!vm.selectedImageData() && !vm.selectedImageURL());
    }

    void aDownloadForAReplacedCardIsDropped()
    {
        OverlayFixture f;
        test::StubHttpServer server;
        auto slow = test::StubResponse::text(pngBytes(), 200, "image/png");
        // The server keeps the answer back until releaseHeld, so the card can be replaced while
        // the download is under way.
        slow.held = true;
        server.route("GET", QStringLiteral("/slow"), slow);
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Grammar"); });
        auto window = openPanel(f);
        auto* zone = find<ImageDropZoneView>(*window, QStringLiteral("grammarImageDropZone"));
        QVERIFY(zone);
        QMimeData mime;
        mime.setUrls({server.url(QStringLiteral("/slow"))});
        test::LogCapture log;
        zone->handleImageDrop(&mime);
        // The request must have reached the server before the card changes; otherwise no download
        // would be running at that moment.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, test::waitLimitMs);
        // The same window and zone go on to a new card, so the late picture still has a place
        // where it could wrongly land.
        window->showOverlay(QStringLiteral("next card"), {QStringLiteral("Default")});
        QCOMPARE(server.releaseHeld(), 1);
        // Waits until the download has really ended. Without this the last check could pass merely
        // because the picture had not arrived yet.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("✅ Downloaded image")), test::waitLimitMs);
        QVERIFY(!window->viewModel()->selectedImageData());
    }
};

// Both classes are declared in a source file instead of a header, which is why the moc output is
// included at the very end, after their definitions.
CARDORA_TEST(EditorViewTest)
CARDORA_TEST(DropZoneTest)

} // namespace cardora

#include "EditorViewTest.moc"
