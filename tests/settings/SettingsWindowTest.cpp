#include "FileBytes.h"
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "LogCapture.h"
#include "SettingsFixture.h"

#include "onboarding/AccountFormViewModel.h"

#include "controls/Animations.h"
#include "settings/SettingsModalLayer.h"
#include "settings/SettingsNSPanel.h"
#include "settings/SettingsWindowController.h"
#include "settings/SidebarItem.h"
#include "settings/SettingsSidebar.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

struct WindowFixture {
    test::SettingsFixture f;
    int resets = 0;

    std::unique_ptr<SettingsWindowController> makeController()
    {
        SettingsEmbeddedViews views = test::plainEmbeddedViews();
        views.resetOnboarding = [this] { ++resets; };
        return std::make_unique<SettingsWindowController>(
            f.service, f.preferences, f.onboarding, views,
            std::make_shared<AnkiConnectService>(test::unreachableAnkiUrl()), f.pasteboard, f.urlOpener);
    }
    QString windowState() const { return f.preferences.windowStateFileURL(); }
};

// Lets the controller's queued work run: a later queued call must arrive.
void settle(QObject* context)
{
    bool done = false;
    QMetaObject::invokeMethod(context, [&done] { done = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(done, waitLimitMs);
}

} // namespace

class SettingsWindowTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    void panelFrame()
    {
        WindowFixture w;
        auto controller = w.makeController();
        SettingsNSPanel* panel = controller->window();
        QCOMPARE(panel->windowTitle(), QStringLiteral("Cardora - Settings"));
        QVERIFY(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(panel->isWindow());
        QCOMPARE(panel->size(), QSize(900, 800));
        QVERIFY(!panel->isVisible());
        QVERIFY(panel->hidesOnDeactivate());
        QCOMPARE(controller->view()->parentWidget(), panel);
    }

    void positionRestored_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("centred");
        QTest::newRow("stored") << QByteArray(R"({"settingsWindowX": 40, "settingsWindowY": 30})") << false;
        QTest::newRow("nothing stored") << QByteArray("{}") << true;
        QTest::newRow("one coordinate") << QByteArray(R"({"settingsWindowX": 40})") << true;
        QTest::newRow("exactly 0, 0") << QByteArray(R"({"settingsWindowX": 0, "settingsWindowY": 0})") << true;
        QTest::newRow("on no screen any more")
            << QByteArray(R"({"settingsWindowX": 20000, "settingsWindowY": 15000})") << true;
    }
    void positionRestored()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, centred);
        WindowFixture w;
        writeFile(w.windowState(), stored);
        const QByteArray before = readFile(w.windowState());
        auto controller = w.makeController();
        SettingsNSPanel* panel = controller->window();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint wanted = centred ? QPoint(screen.x() + (screen.width() - 900) / 2,
                                               screen.y() + (screen.height() - 800) / 2)
                                      : QPoint(40, 30);
        // Either way the window stays on the screen.
        const QPoint expected = SettingsNSPanel::keptInside(QRect(wanted, QSize(900, 800)), screen);
        QVERIFY(screen.contains(expected));
        QCOMPARE(panel->pos(), expected);
        controller->showWindow(false);
        settle(controller.get());
        QCOMPARE(panel->pos(), expected);
        // Placing the window is not the user moving it: nothing is written.
        QCOMPARE(readFile(w.windowState()), before);
    }

    // Where a window of the given frame goes so that it lies inside the
    // screen's available area.
    void keptInsideTheScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("inside stays") << QRect(100, 100, 900, 800) << QPoint(100, 100);
        QTest::newRow("off the left and top") << QRect(-70, -20, 900, 800) << QPoint(0, 24);
        QTest::newRow("off the right and bottom") << QRect(1000, 900, 900, 800) << QPoint(380, 224);
        QTest::newRow("larger than the screen: top-left in it") << QRect(-50, 500, 1400, 1100) << QPoint(0, 24);
    }
    void keptInsideTheScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QPoint, origin);
        // 1280 x 1024 with a 24 px panel at the top.
        QCOMPARE(SettingsNSPanel::keptInside(frame, QRect(0, 24, 1280, 1000)), origin);
    }

    // A drag moves the window many times: its position is written once, when
    // it comes to rest, or at once when the window hides.
    void aMoveIsStoredOnceItComesToRest()
    {
        WindowFixture w;
        auto controller = w.makeController();
        SettingsNSPanel* panel = controller->window();
        controller->showWindow(false);
        test::LogCapture log;
        for (int x = 400; x <= 412; x += 4)
            panel->move(x, 96);
        QCOMPARE(log.count(QStringLiteral("💾 Saved settings window position")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.f.preferences.settingsWindowPosition(), std::optional<QPointF>(QPointF(412, 96)), waitLimitMs);
        QCOMPARE(log.count(QStringLiteral("💾 Saved settings window position")), 1);
        QVERIFY(log.contains(QStringLiteral("💾 Saved settings window position: (412.0, 96.0)")));

        panel->move(300, 200);
        panel->hide();
        QCOMPARE(w.f.preferences.settingsWindowPosition(), std::optional<QPointF>(QPointF(300, 200)));
        QCOMPARE(log.count(QStringLiteral("💾 Saved settings window position")), 2);
    }

    // Empty space is background, also on the deck editor's own panel: a
    // drag there moves the window and leaves the editor open.
    void dragByTheBackgroundOnly_data()
    {
        QTest::addColumn<bool>("deckEditorOpen");
        QTest::newRow("the sidebar's empty space") << false;
        QTest::newRow("the deck editor's empty space") << true;
    }
    void dragByTheBackgroundOnly()
    {
        QFETCH(bool, deckEditorOpen);
        WindowFixture w;
        auto controller = w.makeController();
        SettingsNSPanel* panel = controller->window();
        controller->showWindow(false);
        panel->move(100, 100);
        SettingsView* view = controller->view();
        // The sidebar's header text, a row, the close button: never a drag.
        auto* header = view->findChild<QLabel*>(QStringLiteral("sidebarHeader"));
        QVERIFY(!panel->isBackgroundHit(header->mapTo(panel, header->rect().center())));
        SidebarItem* row = view->sidebar()->item(SettingsCategory::about);
        QVERIFY(!panel->isBackgroundHit(row->mapTo(panel, row->rect().center())));
        QVERIFY(!panel->isBackgroundHit(view->closeButton()->mapTo(panel, QPoint(5, 5))));
        // Empty sidebar space below the rows, or the middle of the (empty)
        // deck editor, is background.
        QPoint empty = view->sidebar()->mapTo(panel, QPoint(100, 700));
        if (deckEditorOpen) {
            controller->viewModel().selectDeckForConfiguration(QStringLiteral("Default"));
            QTRY_VERIFY_WITH_TIMEOUT(view->deckEditorLayer(), waitLimitMs);
            empty = view->deckEditorLayer()->mapTo(panel, view->deckEditorLayer()->contentGeometry().center());
        }
        QVERIFY(panel->isBackgroundHit(empty));

        // Our own drag: where the window manager moves windows, it moves this one.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("the window manager moves the window here");
        // Pressed where the user presses: on the widget shown there.
        QWidget* pressed = panel->childAt(empty) ? panel->childAt(empty) : panel;
        const QPoint at = pressed->mapFrom(panel, empty);
        QTest::mousePress(pressed, Qt::LeftButton, {}, at);
        QMouseEvent drag(QEvent::MouseMove, QPointF(at + QPoint(30, 20)),
                         QPointF(pressed->mapToGlobal(at) + QPoint(30, 20)), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(pressed, &drag);
        QTest::mouseRelease(pressed, Qt::LeftButton, {}, at + QPoint(30, 20));
        QCOMPARE(panel->pos(), QPoint(130, 120));
        QTRY_COMPARE_WITH_TIMEOUT(w.f.preferences.settingsWindowPosition(), std::optional<QPointF>(QPointF(130, 120)), waitLimitMs);
        QCOMPARE(controller->viewModel().selectedDeckForConfig().has_value(), deckEditorOpen);
    }

    void ctrlCommaCloses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Alt+,") << int(Qt::Key_Comma) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
                                    << true;
        QTest::newRow(",") << int(Qt::Key_Comma) << Qt::KeyboardModifiers() << false;
        QTest::newRow("Ctrl+.") << int(Qt::Key_Period) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    }
    void ctrlCommaCloses()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, closes);
        WindowFixture w;
        auto controller = w.makeController();
        controller->showWindow(false);
        test::LogCapture log;
        QTest::keyClick(controller->window(), Qt::Key(key), modifiers);
        QCOMPARE(!controller->window()->isVisible(), closes);
        QCOMPARE(log.contains(QStringLiteral("⌨️ Ctrl+, detected in settings - closing window")), closes);
        // Closed is only hidden: the next request shows the same window and state.
        controller->selectCategory(SettingsCategory::about);
        controller->showWindow(false);
        settle(controller.get());
        QVERIFY(controller->window()->isVisible());
        QCOMPARE(controller->viewModel().selectedCategory(), SettingsCategory::about);
    }

    void closeButtonClosesTheWindow()
    {
        WindowFixture w;
        auto controller = w.makeController();
        controller->showWindow(false);
        controller->view()->closeButton()->click();
        QVERIFY(!controller->window()->isVisible());
        // A view without a close action does nothing.
        w.f.view.show();
        w.f.view.closeButton()->click();
        QVERIFY(w.f.view.isVisible());
    }

    void requestsRunLaterInOrder()
    {
        WindowFixture w;
        auto controller = w.makeController();
        SettingsViewModel& model = controller->viewModel();
        model.setShowOnboardingHints(true);
        controller->showWindow(true);
        controller->enableOnboardingMode();
        controller->selectCategory(SettingsCategory::mainFeatures);
        // Nothing yet: the caller's step finishes first.
        QCOMPARE(model.selectedCategory(), SettingsCategory::deckConfiguration);
        settle(controller.get());
        QCOMPARE(model.selectedCategory(), SettingsCategory::mainFeatures);
        QVERIFY(model.includeOnboardingCategory());
        QVERIFY(!model.showOnboardingHints());
        QCOMPARE(w.resets, 1);
        QVERIFY(!controller->window()->hidesOnDeactivate());
        QCOMPARE(controller->view()->sidebar()->items().first()->category(), SettingsCategory::onboarding);

        // Back to normal: the onboarding page gives way to the deck list.
        model.setSelectedCategory(SettingsCategory::onboarding);
        controller->disableOnboardingModeIfNeeded();
        settle(controller.get());
        QCOMPARE(model.selectedCategory(), SettingsCategory::deckConfiguration);
        QVERIFY(!model.includeOnboardingCategory());
        QVERIFY(controller->window()->hidesOnDeactivate());
        // Another page stays.
        model.setSelectedCategory(SettingsCategory::feedback);
        controller->disableOnboardingModeIfNeeded();
        controller->selectCategory(QStringLiteral("No such page"));
        settle(controller.get());
        QCOMPARE(model.selectedCategory(), SettingsCategory::feedback);
        controller->selectCategory(QStringLiteral("Connect to Anki"));
        settle(controller.get());
        QCOMPARE(model.selectedCategory(), SettingsCategory::ankiConnect);
    }

    void onboardingModeRecentres()
    {
        WindowFixture w;
        auto controller = w.makeController();
        controller->showWindow(false);
        controller->window()->move(10, 10);
        controller->window()->resize(700, 600);
        controller->enableOnboardingMode();
        settle(controller.get());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(controller->window()->size(), QSize(900, 800));
        // Centred, as far as the screen lets it be.
        const QRect centred = QRect(screen.topLeft(), QSize(900, 800))
                                  .translated((screen.width() - 900) / 2, (screen.height() - 800) / 2);
        QCOMPARE(controller->window()->pos(), SettingsNSPanel::keptInside(centred, screen));
        QVERIFY(controller->view()->onboardingLayout()->isVisible());
        // Centring for the onboarding is a move like any other.
        // (Read from the file: a stored 0, 0 reads back as none.)
        const auto stored = [&w](const char* key) {
            return QJsonDocument::fromJson(readFile(w.windowState())).object().value(QLatin1String(key)).toDouble(-1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(stored("settingsWindowX"), double(controller->window()->pos().x()), waitLimitMs);
        QCOMPARE(stored("settingsWindowY"), double(controller->window()->pos().y()));
    }

    void queuedWorkOfAGoneControllerIsDropped()
    {
        WindowFixture w;
        auto controller = w.makeController();
        controller->enableOnboardingMode();
        controller.reset();
        bool done = false;
        QMetaObject::invokeMethod(qApp, [&done] { done = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(done, waitLimitMs);
        QCOMPARE(w.resets, 0);
    }

    void hidesWhileAnotherApplicationIsActive_data()
    {
        QTest::addColumn<bool>("onboarding");
        QTest::newRow("normal mode") << false;
        QTest::newRow("onboarding mode") << true;
    }
    void hidesWhileAnotherApplicationIsActive()
    {
        QFETCH(bool, onboarding);
        WindowFixture w;
        auto controller = w.makeController();
        controller->showWindow(onboarding);
        if (onboarding)
            controller->enableOnboardingMode();
        settle(controller.get());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTRY_COMPARE_WITH_TIMEOUT(controller->window()->isVisible(), onboarding, waitLimitMs);
        if (onboarding) {
            QTest::qWait(2 * SettingsNSPanel::leaveGraceMs);
            QVERIFY(controller->window()->isVisible());
            return;
        }
        // Cardora active again (the tray menu opened) is no request for
        // settings: the window stays hidden until settings are asked for,
        // and then shows as it was.
        controller->selectCategory(SettingsCategory::about);
        settle(controller.get());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        settle(controller.get());
        settle(controller.get());
        QVERIFY(!controller->window()->isVisible());
        controller->showWindow(false);
        QVERIFY(controller->window()->isVisible());
        QCOMPARE(controller->viewModel().selectedCategory(), SettingsCategory::about);
    }

    // Chosen in the tray menu, the window shows while the menu closes: Cardora
    // goes inactive before the window manager has made the window active.
    // That is not the user leaving it: it stays, and goes once it was left.
    void aWindowNotYetActiveStaysWhenTheTrayMenuCloses()
    {
        WindowFixture w;
        auto controller = w.makeController();
        SettingsNSPanel* panel = controller->window();
        controller->showWindow(false);
        QVERIFY(!panel->isActiveWindow());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isActiveWindow(), waitLimitMs);
        QTest::qWait(2 * SettingsNSPanel::leaveGraceMs);
        QVERIFY(panel->isVisible());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), waitLimitMs);
    }

    // Qt reports Cardora inactive when the window manager's focus-in comes
    // late, and active again right after: a focus that comes back is no
    // leaving, however often it flickers. One that stays away is.
    void aFocusThatComesBackIsNoLeaving()
    {
        WindowFixture w;
        auto controller = w.makeController();
        SettingsNSPanel* panel = controller->window();
        controller->showWindow(false);
        QTRY_VERIFY_WITH_TIMEOUT(panel->isActiveWindow(), waitLimitMs);
        for (int round = 0; round < 3; ++round) {
            emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
            emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        }
        QTest::qWait(2 * SettingsNSPanel::leaveGraceMs);
        QVERIFY(panel->isVisible());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationSuspended);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), waitLimitMs);
    }

    // A sign-in whose keyring asks for a password in a window of its own:
    // the settings window hides while that window is active and comes back
    // when the session is stored, showing the signed-in account. A window
    // the user asks for meanwhile and closes stays closed.
    void aWindowHiddenDuringASignInComesBackWhenItEnds_data()
    {
        QTest::addColumn<bool>("closedByUser");
        QTest::newRow("hidden by the keyring's prompt") << false;
        QTest::newRow("shown and closed by the user meanwhile") << true;
    }
    void aWindowHiddenDuringASignInComesBackWhenItEnds()
    {
        QFETCH(bool, closedByUser);
        WindowFixture w;
        w.f.backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));
        w.f.secrets->holdWrites();
        auto controller = w.makeController();
        SettingsNSPanel* panel = controller->window();
        controller->showWindow(false);
        controller->selectCategory(SettingsCategory::account);
        settle(controller.get());
        AccountFormViewModel& form = controller->viewModel().accountForm();
        form.setEmail(QStringLiteral("ada@example.com"));
        form.setPassword(QStringLiteral("secret-pass"));
        form.submit();
        QTRY_VERIFY_WITH_TIMEOUT(w.f.service.isAuthenticated(), waitLimitMs);
        QVERIFY(form.isAuthLoading());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), waitLimitMs);
        if (closedByUser) {
            controller->showWindow(false);
            controller->close();
        }
        w.f.secrets->releaseWrites();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isAuthLoading(), waitLimitMs);
        settle(panel);
        QCOMPARE(panel->isVisible(), !closedByUser);
        QCOMPARE(controller->viewModel().selectedCategory(), SettingsCategory::account);
    }

    // Cardora becoming active because its card editor took the focus leaves
    // the hidden panel hidden: it would take the keyboard from the editor.
    void staysHiddenWhenTheEditorBecomesActive()
    {
        WindowFixture w;
        auto controller = w.makeController();
        SettingsNSPanel* panel = controller->window();
        controller->showWindow(false);
        settle(controller.get());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), waitLimitMs);

        QWidget editor(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        editor.setWindowTitle(QStringLiteral("Cardora"));
        editor.show();
        editor.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), editor.windowHandle(), waitLimitMs);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        settle(panel);
        settle(panel);
        QVERIFY(!panel->isVisible());
        QCOMPARE(QGuiApplication::focusWindow(), editor.windowHandle());
    }

    // Leaving the hosted onboarding early or finishing it both end on the
    // deck list without the Onboarding row; only finishing shows the hints.
    void onboardingPageCallbacks_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("skip") << false;
        QTest::newRow("finish") << true;
    }
    void onboardingPageCallbacks()
    {
        QFETCH(bool, complete);
        test::SettingsFixture f;
        OnboardingPageRequest received;
        SettingsEmbeddedViews views = test::plainEmbeddedViews();
        views.makeOnboardingPage = [&received](const OnboardingPageRequest& request) {
            received = request;
            return new QWidget;
        };
        SettingsView view(f.model, views, {});
        view.resize(900, 800);
        view.show();
        f.model.setIncludeOnboardingCategory(true);
        f.model.setSelectedCategory(SettingsCategory::onboarding);
        QVERIFY(received.onClose && received.onComplete);
        // The onboarding's deck choice is kept by the window.
        QCOMPARE(received.selectedDeckForConfig.value(), std::optional<QString>());
        received.selectedDeckForConfig.setValue(QStringLiteral("Spanish"));
        received.deckConfiguration.setValue(DeckConfiguration(QStringLiteral("Spanish")));
        QCOMPARE(received.selectedDeckForConfig.value(), std::optional<QString>(QStringLiteral("Spanish")));
        QCOMPARE(received.deckConfiguration.value()->deckName, QStringLiteral("Spanish"));
        if (complete)
            received.onComplete();
        received.onClose();
        QCOMPARE(f.model.selectedCategory(), SettingsCategory::deckConfiguration);
        QVERIFY(!f.model.includeOnboardingCategory());
        QCOMPARE(f.model.showOnboardingHints(), complete);
        QCOMPARE(view.hintsOverlay() != nullptr, complete);
    }
};

CARDORA_TEST(SettingsWindowTest)
#include "SettingsWindowTest.moc"
