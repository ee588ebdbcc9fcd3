#include "AsyncWait.h"
#include "FakePasteboard.h"
#include "FakeUrlOpener.h"
#include "FullDisk.h"
#include "LogCapture.h"
#include "PlainEmbeddedViews.h"
#include "SettingsFixture.h"
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "UnreadableFile.h"
#include "WaitLimit.h"
#include "account/AccountRig.h"
#include "app/SettingsFilesKeeper.h"

#include "base/UnkeptChanges.h"
#include "onboarding/AccountFormViewModel.h"
#include "onboarding/OnboardingContentView.h"
#include "onboarding/OnboardingFooter.h"
#include "onboarding/OnboardingViewModel.h"
#include "settings/SettingsNSPanel.h"
#include "settings/SettingsNoticeBar.h"
#include "settings/SettingsWindowController.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace cardora;
using namespace cardora::test;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("secret123");

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The settings window's services, with a session store that keeps changes
// until told otherwise, and every settings file written once.
struct NoticeFixture {
    TempEnvironment env;
    StubBackend backend;
    std::shared_ptr<UnreadableSecretStore> secrets = [] {
        auto store = std::make_shared<UnreadableSecretStore>();
        store->refusing = false;
        return store;
    }();
    SupabaseService service{backend.url(), backend.anonKey(), secrets, env.appData(), nullptr};
    UserDefaults defaults{env.root() + QStringLiteral("/Cardora.ini")};
    PreferencesManager preferences{env.appData(), defaults};
    OnboardingState onboarding;
    FakePasteboard pasteboard;
    FakeUrlOpener urlOpener;
    std::unique_ptr<SettingsWindowController> controller;

    NoticeFixture()
    {
        preferences.saveDeckConfiguration(DeckConfiguration(QStringLiteral("Kept")));
        preferences.setSettingsWindowPosition(QPointF(40, 30));
    }

    // What the window reads at start; files that are to stay unread this
    // run fail every read with an I/O error (one that only lacked a
    // descriptor is read again later).
    void readAtStart(bool readable)
    {
        if (!readable) {
            QVERIFY(test::makeUnreadable(preferences.deckConfigurationsFileURL()));
            QVERIFY(test::makeUnreadable(preferences.windowStateFileURL()));
        }
        preferences.deckConfigurations();
        preferences.windowState();
    }
    SettingsWindowController& open(SettingsEmbeddedViews views = plainEmbeddedViews())
    {
        controller = std::make_unique<SettingsWindowController>(
            service, preferences, onboarding, std::move(views),
            std::make_shared<AnkiConnectService>(unreachableAnkiUrl()), pasteboard, urlOpener);
        controller->showWindow(false);
        return *controller;
    }
    SettingsViewModel& model() const { return controller->viewModel(); }
    SettingsNoticeBar* bar() const { return controller->view()->noticeBar(); }
    bool barShows(const QString& text) const
    {
        return bar()->isVisible() && bar()->text()->text() == text;
    }
};

// Where the settings window tells of a change that is not kept.
enum class Place { deckConfigurations, windowPlace, onboarding, session };

// When a change whose write failed is written again.
enum class Moment { nextWriteOfAnotherFile, quit };

// The settings window's views, its onboarding page shown from this view model.
SettingsEmbeddedViews withOnboardingPage(OnboardingViewModel& onboarding)
{
    SettingsEmbeddedViews views = plainEmbeddedViews();
    views.makeOnboardingPage = [&onboarding](const OnboardingPageRequest& request) -> QWidget* {
        return new OnboardingContentView(onboarding, {}, nullptr,
                                         {request.onClose, request.onComplete, request.selectedDeckForConfig,
                                          request.deckConfiguration});
    };
    return views;
}

} // namespace

Q_DECLARE_METATYPE(Moment)

class SettingsNoticeTest : public SettingsTestCase {
    Q_OBJECT
private slots:
    // A deck's configuration saved into a file that could not be read at
    // start, or whose write fails: the editor stays open with the work, and
    // the band above it says why, the first time only. A file that was read
    // and written says nothing.
    void aDeckConfigurationNotSavedIsToldOnce_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("message");
        QTest::newRow("read at start") << true << true << QString() << QString();
        QTest::newRow("could not be read at start")
            << false << true << SettingsViewModel::deckConfigurationsNotKeptNotice
            << QStringLiteral("Error saving configuration for German: the file could not be read");
        QTest::newRow("could not be written")
            << true << false << SettingsViewModel::deckConfigurationsNotSavedNotice
            << QStringLiteral("Error saving configuration for German: the file could not be written");
    }
    void aDeckConfigurationNotSavedIsToldOnce()
    {
        QFETCH(bool, readable);
        QFETCH(bool, writable);
        QFETCH(QString, notice);
        QFETCH(QString, message);
        NoticeFixture f;
        f.readAtStart(readable);
        const QString file = f.preferences.deckConfigurationsFileURL();
        const QByteArray before = bytesOf(file);
        SettingsWindowController& window = f.open();
        f.model().selectDeckForConfiguration(QStringLiteral("German"));
        DeckConfiguration configuration(QStringLiteral("German"));
        configuration.targetLanguage = QStringLiteral("de");
        // No file grows past its first byte.
        std::optional<FullDisk> full;
        if (!writable)
            full.emplace(0);
        f.model().saveDeckConfiguration(configuration, QStringLiteral("German"));
        QCOMPARE(f.model().notice(), notice);
        QCOMPARE(f.model().selectedDeckForConfig().has_value(), !notice.isEmpty());
        if (notice.isEmpty())
            return;
        QCOMPARE(f.model().savedMessage(), message);
        // Over the editor, at the top of the window.
        QVERIFY(f.barShows(notice));
        SettingsView* view = window.view();
        const QRect band = f.bar()->geometry();
        QVERIFY(band.top() < view->height() / 4);
        QWidget* top = view->childAt(band.center());
        QVERIFY2(top && (top == f.bar() || f.bar()->isAncestorOf(top)), qPrintable(top ? top->objectName() : "none"));

        QTest::mouseClick(f.bar()->dismissButton(), Qt::LeftButton);
        QVERIFY(f.model().notice().isEmpty());
        QVERIFY(!f.bar()->isVisible());
        f.model().saveDeckConfiguration(configuration, QStringLiteral("German"));
        QVERIFY(f.model().notice().isEmpty());
        QCOMPARE(bytesOf(file), before);
    }

    // The band stands at the top of the window and the page moves down to
    // make room: the page's heading shows whole below it, on every page, and
    // goes back up once the band is closed.
    void theBandHidesNoPageHeading_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("notice");
        QTest::newRow("deck configuration") << int(SettingsCategory::deckConfiguration)
                                            << SettingsViewModel::deckConfigurationsNotKeptNotice;
        QTest::newRow("card types") << int(SettingsCategory::cardTypes) << SettingsViewModel::windowPlaceNotKeptNotice;
        QTest::newRow("main features") << int(SettingsCategory::mainFeatures)
                                       << SettingsViewModel::windowPlaceNotKeptNotice;
        // Two lines of band.
        QTest::newRow("Anki") << int(SettingsCategory::ankiConnect) << AccountFormViewModel::sessionNotKeptNotice(true);
    }
    void theBandHidesNoPageHeading()
    {
        QFETCH(int, category);
        QFETCH(QString, notice);
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory(category));
        f.view.resize(900, 800);
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        const auto frameOf = [&f](const char* name) {
            auto* widget = f.view.findChild<QWidget*>(QString::fromLatin1(name));
            return widget ? QRect(widget->mapTo(&f.view, QPoint(0, 0)), widget->size()) : QRect();
        };
        const QRect title = frameOf("pageTitle");
        QVERIFY(title.isValid());

        f.model.setNotice(notice);
        SettingsNoticeBar* bar = f.view.noticeBar();
        QVERIFY(bar->isVisible());
        const QRect band = bar->geometry();
        QVERIFY(band.top() < title.top());
        for (const char* part : {"pageTitle", "pageSubtitle"}) {
            QTRY_VERIFY2_WITH_TIMEOUT(frameOf(part).top() > band.bottom(), part, waitLimitMs);
            QWidget* shown = f.view.childAt(frameOf(part).center());
            QVERIFY2(shown && shown->objectName() == QLatin1String(part),
                     qPrintable(shown ? shown->objectName() : QStringLiteral("nothing")));
        }

        f.model.dismissNotice();
        QTRY_COMPARE_WITH_TIMEOUT(frameOf("pageTitle").top(), title.top(), waitLimitMs);
    }

    // The window moved by the user into a place that is not saved (the file
    // could not be read, or its write fails) says so once, with why;
    // placing it at start is no change of the user's.
    void aWindowPlaceNotSavedIsToldOnce_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("line"); // logged for each write that does not happen
        QTest::newRow("could not be read")
            << false << SettingsViewModel::windowPlaceNotKeptNotice << QStringLiteral("⚠️ Not writing window_state.json");
        QTest::newRow("could not be written")
            << true << SettingsViewModel::windowPlaceNotSavedNotice << QStringLiteral("⚠️ Error writing window_state.json");
    }
    void aWindowPlaceNotSavedIsToldOnce()
    {
        QFETCH(bool, readable);
        QFETCH(QString, notice);
        QFETCH(QString, line);
        NoticeFixture f;
        f.readAtStart(readable);
        const QByteArray before = bytesOf(f.preferences.windowStateFileURL());
        SettingsWindowController& window = f.open();
        QVERIFY(f.model().notice().isEmpty());
        std::optional<FullDisk> full;
        if (readable)
            full.emplace(0);
        window.window()->move(300, 200);
        QTRY_VERIFY_WITH_TIMEOUT(f.barShows(notice), waitLimitMs);
        f.model().dismissNotice();
        LogCapture log;
        window.window()->move(320, 220);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(line), waitLimitMs);
        // A place that was not saved is not logged as saved.
        QVERIFY2(!log.contains(QStringLiteral("💾 Saved")), qPrintable(log.lines().join(u'\n')));
        QVERIFY(f.model().notice().isEmpty());
        QCOMPARE(bytesOf(f.preferences.windowStateFileURL()), before);
    }

    // A sign-in, or a sign-out, that holds only until Cardora quits: told
    // once the store has settled, and once a run.
    void aSessionForThisRunOnlyIsToldOnce_data()
    {
        QTest::addColumn<bool>("refusedAtSignIn");
        QTest::newRow("sign-in") << true;
        QTest::newRow("sign-out") << false;
    }
    void aSessionForThisRunOnlyIsToldOnce()
    {
        QFETCH(bool, refusedAtSignIn);
        NoticeFixture f;
        f.backend.addUser(kEmail, kPassword);
        f.open();
        f.secrets->refusing = refusedAtSignIn;
        f.model().setEmail(kEmail);
        f.model().setPassword(kPassword);
        await(f.model().performAuthentication());
        QVERIFY(f.model().isAuthenticated());
        QCOMPARE(f.model().notice(), refusedAtSignIn ? AccountFormViewModel::sessionNotKeptNotice(true) : QString());
        f.model().dismissNotice();
        f.secrets->refusing = true;
        await(f.model().performSignOut());
        QVERIFY(!f.model().isAuthenticated());
        QCOMPARE(f.model().savedMessage(), QStringLiteral("Signed out successfully"));
        QCOMPARE(f.model().notice(), refusedAtSignIn ? QString() : AccountFormViewModel::sessionNotKeptNotice(false));
        QCOMPARE(f.secrets->stored(BackendClient::defaultStorageKey).has_value(), !refusedAtSignIn);
    }

    // A change whose write fails (a full disk; for the session, a store
    // that refuses it) is told in the band; once the fault has gone, the
    // next write of that file holds it and the band goes; a failure after
    // that is told again.
    void aNoticeLastsUntilItsFileIsWrittenAgain_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("notice");
        QTest::newRow("deck configurations")
            << int(Place::deckConfigurations) << SettingsViewModel::deckConfigurationsNotSavedNotice;
        QTest::newRow("window place") << int(Place::windowPlace) << SettingsViewModel::windowPlaceNotSavedNotice;
        QTest::newRow("onboarding") << int(Place::onboarding) << OnboardingViewModel::notSavedNotice;
        QTest::newRow("session") << int(Place::session) << AccountFormViewModel::sessionNotKeptNotice(true);
    }
    void aNoticeLastsUntilItsFileIsWrittenAgain()
    {
        QFETCH(int, place);
        QFETCH(QString, notice);
        NoticeFixture f;
        f.backend.addUser(kEmail, kPassword);
        // Over the store the settings are kept beside, as in the app.
        OnboardingViewModel onboarding(f.defaults, f.onboarding, {});
        SettingsWindowController& window = f.open(withOnboardingPage(onboarding));
        if (Place(place) == Place::onboarding) {
            window.enableOnboardingMode();
            QTRY_VERIFY_WITH_TIMEOUT(window.view()->findChild<OnboardingFooter*>(), waitLimitMs);
        }
        LogCapture log;
        int changes = 0;
        const auto change = [&] {
            ++changes;
            switch (Place(place)) {
            case Place::deckConfigurations: {
                const QString deck = QStringLiteral("Deck %1").arg(changes);
                f.model().selectDeckForConfiguration(deck);
                f.model().saveDeckConfiguration(DeckConfiguration(deck), deck);
                return;
            }
            case Place::windowPlace: {
                // Stored once the window rests: waited for by its line.
                const qsizetype lines = log.lines().size();
                window.window()->move(300 + 20 * changes, 200);
                const auto stored = [&log, lines] {
                    return log.lines().mid(lines).join(u'\n').contains(QStringLiteral("window_state.json"));
                };
                QTRY_VERIFY_WITH_TIMEOUT(stored(), waitLimitMs);
                return;
            }
            case Place::onboarding:
                onboarding.saveProgress();
                return;
            case Place::session:
                if (changes % 2) {
                    f.model().setEmail(kEmail);
                    f.model().setPassword(kPassword);
                    await(f.model().performAuthentication());
                } else {
                    await(f.model().performSignOut());
                }
                return;
            }
        };
        std::optional<FullDisk> full;
        const auto fault = [&](bool on) {
            if (Place(place) == Place::session)
                f.secrets->refusing = on;
            else if (on)
                full.emplace(0); // no file grows past its first byte
            else
                full.reset();
        };

        QVERIFY(f.model().notice().isEmpty());
        fault(true);
        change();
        QCOMPARE(f.model().notice(), notice);
        QVERIFY(f.barShows(notice));
        fault(false);
        QSignalSpy changed(&f.model(), &SettingsViewModel::noticeChanged);
        change();
        QVERIFY(f.model().notice().isEmpty());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!f.bar()->isVisible());
        if (Place(place) == Place::onboarding)
            QVERIFY(onboarding.notice().isEmpty());
        fault(true);
        change();
        QCOMPARE(f.model().notice(), notice);
        QVERIFY(f.barShows(notice));
        fault(false);
        // The window and its page go before the onboarding's model.
        f.controller.reset();
    }

    // Several changes not kept: the band shows the one told last; once that
    // one is kept or closed, the one before it shows again while it is not.
    void theNoticeOfAnotherChangeNotKeptComesBack_data()
    {
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<QString>("shown");
        const QString deck = SettingsViewModel::deckConfigurationsNotSavedNotice;
        const QString place = SettingsViewModel::windowPlaceNotSavedNotice;
        const QString session = AccountFormViewModel::sessionNotKeptNotice(true);
        QTest::newRow("the later kept") << QStringList{deck, place} << QStringList{place} << false << deck;
        QTest::newRow("the earlier kept") << QStringList{deck, place} << QStringList{deck} << false << place;
        QTest::newRow("the later closed") << QStringList{deck, place} << QStringList{} << true << deck;
        QTest::newRow("all kept") << QStringList{deck, place} << QStringList{deck, place} << false << QString();
        QTest::newRow("told again, then kept")
            << QStringList{deck, place, session, deck} << QStringList{deck} << false << session;
        QTest::newRow("one of three closed, one kept")
            << QStringList{deck, place, session} << QStringList{deck} << true << place;
    }
    void theNoticeOfAnotherChangeNotKeptComesBack()
    {
        QFETCH(QStringList, told);
        QFETCH(QStringList, kept);
        QFETCH(bool, dismissed);
        QFETCH(QString, shown);
        NoticeFixture f;
        f.open();
        for (const QString& notice : told)
            f.model().setNotice(notice);
        QVERIFY(f.barShows(told.last()));
        if (dismissed)
            QTest::mouseClick(f.bar()->dismissButton(), Qt::LeftButton);
        f.model().withdrawNotice(kept);
        QCOMPARE(f.model().notice(), shown);
        QCOMPARE(f.bar()->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty())
            QVERIFY(f.barShows(shown));
    }

    // A deck's configuration whose write failed, then the window's place
    // whose write failed, and the folder can be written again: the
    // configuration is written, whole, with the next write of any settings
    // file or at the quit, whichever comes first; the band tells of each
    // change while it is not kept, and goes once both are.
    void aChangeNotKeptIsKeptOnceTheFolderCanBeWritten_data()
    {
        QTest::addColumn<Moment>("moment");
        QTest::newRow("the window moved again") << Moment::nextWriteOfAnotherFile;
        QTest::newRow("the quit") << Moment::quit;
    }
    void aChangeNotKeptIsKeptOnceTheFolderCanBeWritten()
    {
        QFETCH(Moment, moment);
        NoticeFixture f;
        // As the app's: the changes a write did not keep are written again.
        SettingsFilesKeeper keeper(f.preferences);
        SettingsWindowController& window = f.open();
        QStringList shown;
        QObject::connect(&f.model(), &SettingsViewModel::noticeChanged, &f.model(),
                         [&] { shown.append(f.model().notice()); });
        LogCapture log;
        const auto moveAndWaitForTheWrite = [&](QPoint to) {
            const qsizetype lines = log.lines().size();
            window.window()->move(to);
            QTRY_VERIFY_WITH_TIMEOUT(log.lines().mid(lines).join(u'\n').contains(QStringLiteral("window_state.json")),
                                     waitLimitMs);
        };
        const QString file = f.preferences.deckConfigurationsFileURL();
        DeckConfiguration configuration(QStringLiteral("German"));
        configuration.prompt = QStringLiteral("Short cards");

        std::optional<FullDisk> full(std::in_place, 0); // no file grows past its first byte
        f.model().selectDeckForConfiguration(QStringLiteral("German"));
        f.model().saveDeckConfiguration(configuration, QStringLiteral("German"));
        QVERIFY(f.barShows(SettingsViewModel::deckConfigurationsNotSavedNotice));
        moveAndWaitForTheWrite(QPoint(300, 200));
        QTRY_VERIFY_WITH_TIMEOUT(f.barShows(SettingsViewModel::windowPlaceNotSavedNotice), waitLimitMs);
        QVERIFY(!bytesOf(file).contains("Short cards"));
        full.reset();

        shown.clear();
        if (moment == Moment::nextWriteOfAnotherFile) {
            moveAndWaitForTheWrite(QPoint(320, 220));
            // The place is kept: the deck's notice is back, until the
            // configuration is written too.
            QTRY_COMPARE_WITH_TIMEOUT(shown, (QStringList{SettingsViewModel::deckConfigurationsNotSavedNotice, QString()}),
                                      waitLimitMs);
        } else {
            UnkeptChanges::writeAgain();
        }
        QCOMPARE(f.preferences.settingsWindowPosition(), std::optional(QPointF(window.window()->pos())));
        QVERIFY(bytesOf(file).contains("Short cards"));
        QVERIFY(f.model().notice().isEmpty());
        QVERIFY(!f.bar()->isVisible());
        QCOMPARE(UnkeptChanges::count(), 0);
    }

    // Skipping the onboarding when its store could not be read, or cannot
    // be written: the page gives way at once, and the window's band says
    // the skip is not kept, and why.
    void aSkippedOnboardingNotSavedIsToldInTheWindow_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("notice");
        QTest::newRow("could not be read") << false << OnboardingViewModel::notKeptNotice;
        QTest::newRow("could not be written") << true << OnboardingViewModel::notSavedNotice;
    }
    void aSkippedOnboardingNotSavedIsToldInTheWindow()
    {
        QFETCH(bool, readable);
        QFETCH(QString, notice);
        NoticeFixture f;
        const QString ini = f.defaults.path();
        // A step the unread store does not start from; a read one starts
        // where no other page is needed.
        f.defaults.set(onboardingkeys::currentStep, readable ? 0 : 2);
        if (!readable)
            QVERIFY(test::makeUnreadable(ini));
        std::optional<UserDefaults> store;
        store.emplace(ini);
        const QByteArray before = bytesOf(ini);
        OnboardingViewModel onboarding(*store, f.onboarding, {});
        SettingsWindowController& window = f.open(withOnboardingPage(onboarding));
        window.enableOnboardingMode();
        QTRY_VERIFY_WITH_TIMEOUT(window.view()->findChild<OnboardingFooter*>(), waitLimitMs);
        auto* footer = window.view()->findChild<OnboardingFooter*>();
        QTRY_VERIFY_WITH_TIMEOUT(footer->isVisible(), waitLimitMs);
        QVERIFY(f.model().notice().isEmpty());
        {
            // No file grows past its first byte.
            std::optional<FullDisk> full;
            if (readable)
                full.emplace(0);
            QTest::mouseClick(footer->skipButton(), Qt::LeftButton);
        }
        QCOMPARE(f.model().selectedCategory(), SettingsCategory::deckConfiguration);
        QVERIFY(f.barShows(notice));
        QCOMPARE(bytesOf(ini), before);
        // The window and its page go before the onboarding's model.
        f.controller.reset();
    }
};

CARDORA_TEST(SettingsNoticeTest)
#include "SettingsNoticeTest.moc"
