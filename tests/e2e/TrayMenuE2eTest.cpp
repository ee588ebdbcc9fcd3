// The tray menu of the running app, opened by clicks on its icon in a tray
// host: every click opens it, also one that comes right after Escape closed
// the last menu, after a second copy was refused and after an
// image-occlusion save; a settings page chosen there while the card
// editor shows takes the keyboard without costing the card; and a settings
// window hidden or closed earlier never takes the place of the menu.
#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "model/PreferencesManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace cardora;
using namespace cardora::test;

namespace {
using desktop::clickTrayIcon;
using desktop::trayIcon;
using desktop::trayMenuShown;
using desktop::describeCardoraWindows;
using desktop::visibleCardoraWindows;
} // namespace

class TrayMenuE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        requireDesktopAndProgram();
        if (QTest::currentTestFailed())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            QSKIP("no tray host (trayer) installed: scripts/install-deps");
    }

    // Each click opens the menu, the first one and those that follow the
    // Escape that closed the last menu at once, as a user clicks again.
    void trayMenuOpensOnEveryClick_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left button") << 1;
        QTest::newRow("right button") << 3;
    }
    void trayMenuOpensOnEveryClick()
    {
        QFETCH(int, button);
        TrayHost tray;
        QVERIFY(tray.started());
        QVERIFY(QTest::qWaitFor(&TrayHost::ready, waitLimitMs));
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        const auto cardora = sandbox.start(noSecretService());
        QVERIFY(QTest::qWaitFor([&] { return cardora->hasLaunched(); }, waitLimitMs));
        openAndCloseTrayMenu(5, QStringLiteral("at start"), button);
    }

    // ... also after a second copy of cardora was refused and quit.
    void trayMenuOpensAfterARefusedSecondCopy()
    {
        TrayHost tray;
        QVERIFY(tray.started());
        QVERIFY(QTest::qWaitFor(&TrayHost::ready, waitLimitMs));
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        const auto first = sandbox.start(noSecretService());
        QVERIFY(QTest::qWaitFor([&] { return first->hasLaunched(); }, waitLimitMs));
        openAndCloseTrayMenu(2, QStringLiteral("before the second copy"));
        if (QTest::currentTestFailed())
            return;

        const auto second = sandbox.start(noSecretService());
        QTRY_VERIFY_WITH_TIMEOUT(!desktop::visibleWindowsNamed(QStringLiteral("Cardora Already Running")).isEmpty(), waitLimitMs);
        const QString alert = desktop::visibleWindowsNamed(QStringLiteral("Cardora Already Running")).first();
        desktop::xdotool({QStringLiteral("windowactivate"), alert});
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), alert, waitLimitMs);
        // The alert takes the key once it really has the focus: press again,
        // now and then, while it is still there.
        QElapsedTimer sincePress;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (second->hasExited())
                             return true;
                         if (!sincePress.isValid() || sincePress.elapsed() > 1000) {
                             if (!desktop::visibleWindowsNamed(QStringLiteral("Cardora Already Running")).isEmpty())
                                 desktop::pressKeys(QStringLiteral("Return"));
                             sincePress.start();
                         }
                         return false;
                     }, waitLimitMs),
                 "the refused copy did not quit");
        QVERIFY(first->isRunning());

        openAndCloseTrayMenu(3, QStringLiteral("after the refused copy"));
    }

    // ... and after an image-occlusion save.
    void trayMenuOpensAfterAnOcclusionSave()
    {
        TrayHost tray;
        QVERIFY(tray.started());
        QVERIFY(QTest::qWaitFor(&TrayHost::ready, waitLimitMs));
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("Anatomy");
        prepareOcclusionDeck(sandbox, deck, true);

        QVERIFY2(session.start(), qPrintable(session.failure()));
        openAndCloseTrayMenu(2, QStringLiteral("before the save"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(session.showEditorFor(QStringLiteral("lungs")), qPrintable(session.failure()));
        QVERIFY2(session.switchToImageOcclusion(), qPrintable(session.failure()));
        QTemporaryDir folder;
        QVERIFY2(session.dragPictureOntoField(writeTwoLabelDiagram(folder),
                                              {QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")}),
                 qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("image occlusion notes")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        QVERIFY(!sandbox.anki.addedNotes().isEmpty());
        // The editor closes itself after the save.
        QTRY_VERIFY_WITH_TIMEOUT(!visibleCardoraWindows().contains(session.editorWindow()), waitLimitMs);

        openAndCloseTrayMenu(3, QStringLiteral("after the occlusion save"));
    }

    // The editor shows a card being written; the user picks Settings... >
    // Configure AI from the tray. The settings window has the keyboard; back
    // in the editor, the card is as it was left and is saved as typed.
    void settingsFromTheTrayWhileTheEditorShowsKeepsTheCard()
    {
        TrayRoad road;
        startWithAnotherProgram(road, QStringLiteral("first selection"));
        if (QTest::currentTestFailed())
            return;
        CardoraSandbox& sandbox = road.sandbox;
        CardoraProcess* cardora = road.cardora.get();

        desktop::pressKeys(QStringLiteral("ctrl+alt+a"));
        const QString editorTitle = QStringLiteral("Cardora");
        QTRY_COMPARE_WITH_TIMEOUT(desktop::visibleWindowsNamed(editorTitle).size(), 1, waitLimitMs);
        const QString editor = desktop::visibleWindowsNamed(editorTitle).first();
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), editor, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Anki connected")), waitLimitMs);
        desktop::pressKeys(QStringLiteral("ctrl+a"));
        desktop::typeText(QStringLiteral("front kept"));
        desktop::pressKeys(QStringLiteral("Tab"));
        desktop::typeText(QStringLiteral("back kept"));

        clickTrayIcon();
        QVERIFY2(QTest::qWaitFor(&trayMenuShown, waitLimitMs), qPrintable(describeCardoraWindows()));
        chooseConfigureAI();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("⚙️ Configure AI clicked")), waitLimitMs);
        const QString settingsTitle = QStringLiteral("Cardora - Settings");
        QTRY_COMPARE_WITH_TIMEOUT(desktop::visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        const QString settings = desktop::visibleWindowsNamed(settingsTitle).first();
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), settings, waitLimitMs);
        QCOMPARE(desktop::visibleWindowsNamed(editorTitle), QStringList{editor});

        // Back to the editor, as a click on it would.
        desktop::xdotool({QStringLiteral("windowactivate"), editor});
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), editor, waitLimitMs);
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 1, waitLimitMs);
        const StubAnkiConnect::Note note = sandbox.anki.addedNotes().first();
        QCOMPARE(note.fields.value(QStringLiteral("Front")), QStringLiteral("front kept"));
        QCOMPARE(note.fields.value(QStringLiteral("Back")), QStringLiteral("back kept"));
    }

    // A settings window hidden because another program became active, or
    // closed by the user, never comes back on its own: a click on the tray
    // icon opens the menu at once, the menu has the keyboard, and no
    // settings window shows until the user picks one there.
    void aTrayClickOpensTheMenuNotTheSettingsWindow_data()
    {
        QTest::addColumn<bool>("closedByTheUser");
        QTest::newRow("hidden while another program was active") << false;
        QTest::newRow("closed by the user") << true;
    }
    void aTrayClickOpensTheMenuNotTheSettingsWindow()
    {
        QFETCH(bool, closedByTheUser);
        TrayRoad road;
        startWithAnotherProgram(road, QStringLiteral("some words"));
        if (QTest::currentTestFailed())
            return;
        CardoraProcess* cardora = road.cardora.get();
        const LangChildWindow& other = *road.other;
        const QString settingsTitle = QStringLiteral("Cardora - Settings");
        const auto settingsShown = [&] { return !desktop::visibleWindowsNamed(settingsTitle).isEmpty(); };
        const auto editorShown = [] { return !desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(); };

        if (closedByTheUser) {
            // Settings from the editor, hidden while the other program is
            // active; shown again from the editor, then closed, the editor
            // closed, and the other program active again.
            for (int round = 0; round < 2; ++round) {
                desktop::pressKeys(QStringLiteral("ctrl+alt+a"));
                QTRY_VERIFY_WITH_TIMEOUT(editorShown(), waitLimitMs);
                QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), desktop::visibleWindowsNamed(QStringLiteral("Cardora")).first(), waitLimitMs);
                desktop::pressKeys(QStringLiteral("ctrl+comma"));
                QTRY_VERIFY_WITH_TIMEOUT(settingsShown(), waitLimitMs);
                QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), desktop::visibleWindowsNamed(settingsTitle).first(), waitLimitMs);
                if (round == 0) {
                    desktop::pressKeys(QStringLiteral("ctrl+alt+a"));
                    QTRY_VERIFY_WITH_TIMEOUT(!editorShown(), waitLimitMs);
                } else {
                    desktop::pressKeys(QStringLiteral("ctrl+comma"));
                    QTRY_VERIFY_WITH_TIMEOUT(!settingsShown(), waitLimitMs);
                    desktop::xdotool({QStringLiteral("windowactivate"), desktop::visibleWindowsNamed(QStringLiteral("Cardora")).first()});
                    desktop::pressKeys(QStringLiteral("Escape"));
                    QTRY_VERIFY_WITH_TIMEOUT(!editorShown(), waitLimitMs);
                }
                desktop::xdotool({QStringLiteral("windowactivate"), other.window()});
                QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), other.window(), waitLimitMs);
                QTRY_VERIFY_WITH_TIMEOUT(!settingsShown(), waitLimitMs);
            }
        } else {
            // Settings... > Configure AI from the tray, then another program.
            clickTrayIcon();
            QVERIFY2(QTest::qWaitFor(&trayMenuShown, waitLimitMs), qPrintable(describeCardoraWindows()));
            chooseConfigureAI();
            QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("⚙️ Configure AI clicked")), waitLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(settingsShown(), waitLimitMs);
            desktop::xdotool({QStringLiteral("windowactivate"), other.window()});
            QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), other.window(), waitLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!settingsShown(), waitLimitMs);
        }

        // One click: the menu, and only the menu; the keys go to it.
        clickTrayIcon();
        QVERIFY2(QTest::qWaitFor(&trayMenuShown, waitLimitMs), qPrintable(describeCardoraWindows()));
        desktop::pressKeys(QStringLiteral("Down"));
        QVERIFY2(trayMenuShown() && !settingsShown(), qPrintable(describeCardoraWindows()));
        desktop::pressKeys(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!trayMenuShown(), waitLimitMs);
        QVERIFY2(!settingsShown(), qPrintable(describeCardoraWindows()));

        // Asked for there, the settings window comes back and has the keyboard.
        const qsizetype clicked = cardora->lines().count(QStringLiteral("⚙️ Configure AI clicked"));
        clickTrayIcon();
        QVERIFY2(QTest::qWaitFor(&trayMenuShown, waitLimitMs), qPrintable(describeCardoraWindows()));
        chooseConfigureAI();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->lines().count(QStringLiteral("⚙️ Configure AI clicked")) > clicked, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(settingsShown(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), desktop::visibleWindowsNamed(settingsTitle).first(), waitLimitMs);
    }

    // A deck editor left open when the settings window hid comes back with
    // the window and takes the keys: typed on, the prompt is saved whole.
    // Back through the tray menu, or through the hot key and Ctrl+",".
    void aDeckEditorThatComesBackTakesTheKeys_data()
    {
        QTest::addColumn<bool>("throughTheTray");
        QTest::newRow("tray: Settings... > Configure AI") << true;
        QTest::newRow("hot key, then Ctrl+,") << false;
    }
    void aDeckEditorThatComesBackTakesTheKeys()
    {
        QFETCH(bool, throughTheTray);
        TrayHost tray;
        QVERIFY(tray.started());
        QVERIFY(QTest::qWaitFor(&TrayHost::ready, waitLimitMs));
        LangCardoraSession session;
        session.sandbox.writePreferences(
            CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), false).toJson());
        session.placeEditorAside();
        QVERIFY2(session.start(), qPrintable(session.failure()));
        CardoraProcess& cardora = session.cardora();
        openAndCloseTrayMenu(1, QStringLiteral("at start"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(session.showEditorFor(QStringLiteral("some words")), qPrintable(session.failure()));
        const QString other = session.otherWindow();
        const QString settingsTitle = QStringLiteral("Cardora - Settings");
        const QString editorTitle = QStringLiteral("Cardora");
        const auto settingsActive = [&] {
            const QStringList shown = desktop::visibleWindowsNamed(settingsTitle);
            return shown.size() == 1 && desktop::activeWindow() == shown.first();
        };
        const auto openSettings = [&] {
            if (throughTheTray) {
                const qsizetype clicked = cardora.lines().count(QStringLiteral("⚙️ Configure AI clicked"));
                clickTrayIcon();
                QVERIFY2(QTest::qWaitFor(&trayMenuShown, waitLimitMs), qPrintable(describeCardoraWindows()));
                chooseConfigureAI();
                QTRY_VERIFY_WITH_TIMEOUT(cardora.lines().count(QStringLiteral("⚙️ Configure AI clicked")) > clicked, waitLimitMs);
            } else {
                if (desktop::visibleWindowsNamed(editorTitle).isEmpty()) {
                    desktop::xdotool({QStringLiteral("windowactivate"), other});
                    QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), other, waitLimitMs);
                    desktop::pressKeys(QStringLiteral("ctrl+alt+a"));
                    QTRY_COMPARE_WITH_TIMEOUT(desktop::visibleWindowsNamed(editorTitle).size(), 1, waitLimitMs);
                }
                const QString editor = desktop::visibleWindowsNamed(editorTitle).first();
                desktop::xdotool({QStringLiteral("windowactivate"), editor});
                QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), editor, waitLimitMs);
                desktop::pressKeys(QStringLiteral("ctrl+comma"));
            }
            QVERIFY2(QTest::qWaitFor(settingsActive, waitLimitMs),
                     qPrintable(QStringLiteral("the settings window is not the active one: %1; active: %2")
                                    .arg(describeCardoraWindows(), desktop::describeWindow(desktop::activeWindow()))));
        };

        openSettings();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(session.typeIntoNewDeckPrompt(QStringLiteral("Short cards")), qPrintable(session.failure()));

        // Another program: the window hides with the deck editor open.
        if (!throughTheTray && !desktop::visibleWindowsNamed(editorTitle).isEmpty()) {
            // The editor goes with its own key, over the other program.
            desktop::xdotool({QStringLiteral("windowactivate"), desktop::visibleWindowsNamed(editorTitle).first()});
            desktop::pressKeys(QStringLiteral("Escape"));
            QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(editorTitle).isEmpty(), waitLimitMs);
        }
        desktop::xdotool({QStringLiteral("windowactivate"), other});
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), other, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(settingsTitle).isEmpty(), waitLimitMs);
        if (throughTheTray) {
            // A look at the menu first, closed with Escape.
            clickTrayIcon();
            QVERIFY2(QTest::qWaitFor(&trayMenuShown, waitLimitMs), qPrintable(describeCardoraWindows()));
            desktop::pressKeys(QStringLiteral("Escape"));
            QTRY_VERIFY_WITH_TIMEOUT(!trayMenuShown(), waitLimitMs);
        }

        openSettings();
        if (QTest::currentTestFailed())
            return;
        // The keys land in the prompt where the user left it.
        desktop::typeText(QStringLiteral(" with examples"));
        QVERIFY2(session.clickOn(QStringLiteral("Save Configuration")), qPrintable(session.failure()));
        QTRY_COMPARE_WITH_TIMEOUT(savedPrompt(session), QStringLiteral("Short cards with examples"), waitLimitMs);
    }

private:
    // The prompt saved for the deck "Default", as the next start reads it.
    static QString savedPrompt(LangCardoraSession& session)
    {
        QString prompt;
        session.editPreferences([&prompt](PreferencesManager& preferences) {
            const DeckConfigurationStore store = preferences.deckConfigurations();
            for (const DeckConfiguration& configuration : store.configurationsById)
                if (configuration.deckName == QLatin1String("Default"))
                    prompt = configuration.prompt;
            if (store.legacyByName)
                for (const DeckConfiguration& configuration : *store.legacyByName)
                    if (configuration.deckName == QLatin1String("Default") && prompt.isEmpty())
                        prompt = configuration.prompt;
        });
        return prompt;
    }

    // The tray host with cardora in it (Basic cards, no AI), the hot key
    // ready, the menu opened once, and another program's window active with
    // the words selected.
    struct TrayRoad {
        TrayHost tray;
        CardoraSandbox sandbox;
        std::unique_ptr<CardoraProcess> cardora;
        std::unique_ptr<LangChildWindow> other;
    };
    static void startWithAnotherProgram(TrayRoad& road, const QString& selection)
    {
        QVERIFY(road.tray.started());
        QVERIFY(QTest::qWaitFor(&TrayHost::ready, waitLimitMs));
        road.sandbox.completeOnboarding();
        road.sandbox.writePreferences(
            CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), false).toJson());
        road.cardora = road.sandbox.start(noSecretService());
        CardoraProcess* cardora = road.cardora.get();
        QVERIFY(QTest::qWaitFor([cardora] { return cardora->hasLine(QStringLiteral("✅ Hotkeys registered")); }, waitLimitMs));
        openAndCloseTrayMenu(1, QStringLiteral("at start"));
        if (QTest::currentTestFailed())
            return;
        road.other = std::make_unique<LangChildWindow>(QStringLiteral("selected_text_window"), QStringList{selection});
        LangChildWindow* other = road.other.get();
        QTRY_VERIFY_WITH_TIMEOUT(!other->window().isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), other->window(), waitLimitMs);
    }

    // Create Card, Login to Account, Import from Quizlet, Settings...; its
    // first item is Configure AI.
    static void chooseConfigureAI()
    {
        for (int i = 0; i < 4; ++i)
            desktop::pressKeys(QStringLiteral("Down"));
        desktop::pressKeys(QStringLiteral("Right"));
        desktop::pressKeys(QStringLiteral("Return"));
    }

    // No Secret Service: the keyring this session bus would start keeps the
    // app busy.
    static QProcessEnvironment noSecretService()
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        return environment;
    }

    // Clicks the tray icon with the button, waits for the menu, closes it with Escape, and
    // clicks again as soon as it has gone: `times` menus in a row. The waits
    // poll briefly so the next click comes as quickly as a user's would.
    static void openAndCloseTrayMenu(int times, const QString& when, int button = 1)
    {
        QVERIFY2(QTest::qWaitFor([] { return trayIcon().has_value(); }, waitLimitMs), qPrintable(when));
        const QPoint icon = trayIcon()->center();
        const auto click = [&] {
            desktop::xdotool({QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
                              QStringLiteral("click"), QString::number(button)});
        };
        // The first click may come before the freshly embedded icon takes
        // input; a user would click again. Every later click must work at once.
        for (int attempt = 0; attempt < 5 && !trayMenuShown(); ++attempt) {
            click();
            if (QTest::qWaitFor(&trayMenuShown, 3000))
                break;
        }
        for (int i = 0; i < times; ++i) {
            if (i > 0 || !trayMenuShown())
                click();
            QVERIFY2(QTest::qWaitFor(&trayMenuShown, waitLimitMs),
                     qPrintable(QStringLiteral("no menu %1, click %2: %3").arg(when).arg(i + 1).arg(describeCardoraWindows())));
            desktop::pressKeys(QStringLiteral("Escape"));
            QVERIFY2(QTest::qWaitFor([] { return !trayMenuShown(); }, waitLimitMs),
                     qPrintable(QStringLiteral("the menu stays %1: %2").arg(when, describeCardoraWindows())));
        }
    }
};

CARDORA_TEST(TrayMenuE2eTest)
#include "TrayMenuE2eTest.moc"
