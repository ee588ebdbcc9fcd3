// The desktop's keyring (gnome-keyring with its password prompts, on
// cardora's session bus): a sign-in whose session the keyring asks a new
// password for shows its outcome once the prompt is answered, though the
// prompt hid the settings window; and at the next start a locked keyring
// whose password is typed only 8 s later still gives the stored session.
#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "model/PreferencesManager.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

using namespace cardora;
using namespace cardora::test;

namespace {
using desktop::activeWindow;
using desktop::pressKeys;
using desktop::visibleWindowsNamed;

const QString email = QStringLiteral("ada@example.com");
const QString password = QStringLiteral("secret-pass");
const QString keyringPassword = QStringLiteral("keyring-pass");
const QString settingsTitle = QStringLiteral("Cardora - Settings");
const QString editorTitle = QStringLiteral("Cardora");

// gnome-keyring's Secret Service for the sandbox's home, on the session bus
// cardora is started on; its prompts are windows of gcr-prompter.
class Keyring {
public:
    explicit Keyring(const CardoraSandbox& sandbox)
    {
        const QString bus = LangSessionBus::shared().address();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        environment.insert(QStringLiteral("HOME"), sandbox.home());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), sandbox.dataHome());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox.configHome());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sandbox.runtimeDirectory());
        // The prompter is started by the bus: it needs the display, and stays
        // off the accessibility bus, where the test reads cardora's widgets.
        QProcess update;
        update.setProcessEnvironment(environment);
        update.start(QStringLiteral("dbus-update-activation-environment"),
                     {QStringLiteral("DISPLAY"), QStringLiteral("NO_AT_BRIDGE=1")});
        update.waitForFinished(10000);
        m_daemon.setProcessEnvironment(environment);
        // Nothing of it may hold the test's output open should it outlive the test.
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--replace"), QStringLiteral("--components=secrets")});
    }
    ~Keyring()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    bool started() { return m_daemon.waitForStarted(5000); }

private:
    QProcess m_daemon;
};

// The keyring's prompt: the window that became active and is neither
// cardora's nor the other program's.
QString promptWindow(const CardoraProcess& cardora, const QString& other)
{
    const QString active = activeWindow();
    if (active.isEmpty() || active == other)
        return {};
    const QString pid = desktop::xdotool({QStringLiteral("getwindowpid"), active});
    if (pid.isEmpty() || pid == QString::number(cardora.processId()))
        return {};
    return active;
}
} // namespace

class KeyringE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        requireDesktopAndProgram();
        if (QTest::currentTestFailed())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()
            || !QFileInfo::exists(QStringLiteral("/usr/libexec/gcr-prompter")))
            QSKIP("gnome-keyring and its prompter are not installed: scripts/install-deps");
    }

    void aSessionKeptByAKeyringThatAsksForItsPassword()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        sandbox.backend.addUser(email, password);
        sandbox.writePreferences(
            CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), true).toJson());
        session.placeEditorAside();
        auto keyring = std::make_unique<Keyring>(sandbox);
        QVERIFY(keyring->started());

        // Signed out: the Account page of the settings, from the editor.
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("a few words")), qPrintable(session.failure()));
        const QString other = session.otherWindow();
        pressKeys(QStringLiteral("ctrl+comma"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        const QString settings = visibleWindowsNamed(settingsTitle).first();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), settings, waitLimitMs);
        QVERIFY2(session.clickOn(QStringLiteral("Account")), qPrintable(session.failure()));
        std::optional<QRect> field;
        QTRY_VERIFY_WITH_TIMEOUT((field = session.fieldUnder({QStringLiteral("Email")})).has_value(), waitLimitMs);
        desktop::click(field->center());
        desktop::typeText(email);
        pressKeys(QStringLiteral("Tab"));
        desktop::typeText(password);
        pressKeys(QStringLiteral("Return"));

        // The keyring asks for a password for a new keyring in a window of
        // its own: the settings window hides meanwhile.
        CardoraProcess* cardora = &session.cardora();
        QString prompt;
        QTRY_VERIFY_WITH_TIMEOUT(!(prompt = promptWindow(*cardora, other)).isEmpty(), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).isEmpty(), waitLimitMs);
        desktop::typeText(keyringPassword);
        pressKeys(QStringLiteral("Tab"));
        desktop::typeText(keyringPassword);
        pressKeys(QStringLiteral("Return"));

        // The session is kept: the settings window is back with the outcome.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.shows(email), waitLimitMs);
        QVERIFY2(!cardora->hasLine(QStringLiteral("the session is kept in")), "the session went to the file");

        // The next start: the keyring is locked and asks for its password.
        QVERIFY(::kill(pid_t(cardora->processId()), SIGTERM) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasExited(), waitLimitMs);
        keyring.reset();
        keyring = std::make_unique<Keyring>(sandbox);
        QVERIFY(keyring->started());
        sandbox.backend.enqueueCompletion(QStringLiteral("QUESTION: Which words?\nANSWER: A few"));
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY2(session.start(), qPrintable(session.failure()));
        cardora = &session.cardora();
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindowsNamed(QStringLiteral("Unlock Keyring")).isEmpty(), waitLimitMs);
        const QString unlock = visibleWindowsNamed(QStringLiteral("Unlock Keyring")).first();

        // The prompt holds the keyboard: the user answers it, 8 s on.
        QTest::qWait(int(std::max<qint64>(0, 8000 - sinceStart.elapsed())));
        QVERIFY(!cardora->hasLine(QStringLiteral("the session is kept in")));
        desktop::xdotool({QStringLiteral("windowactivate"), unlock});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), unlock, waitLimitMs);
        desktop::typeText(keyringPassword);
        pressKeys(QStringLiteral("Return"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Unlock Keyring")).isEmpty(), waitLimitMs);

        // The user is signed in: the draft is made.
        QVERIFY2(session.showEditorFor(QStringLiteral("some words")), qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ [AI] Draft applied for cardType: Basic")), waitLimitMs);
        QVERIFY2(!cardora->hasLine(QStringLiteral("Please sign in")), qPrintable(cardora->lines().join(u'\n')));
        QVERIFY2(!cardora->hasLine(QStringLiteral("the session is kept in")), "the session went to the file");
        QCOMPARE(sandbox.backend.functionCalls().size(), 1);
    }
};

CARDORA_TEST(KeyringE2eTest)
#include "KeyringE2eTest.moc"
