// The desktop's keyring (gnome-keyring with its password prompts, on
// cardora's session bus): a sign-in whose session the keyring asks a new
// password for shows its outcome once the prompt is answered, though the
// prompt hid the settings window; and at the next start a locked keyring
// whose password is typed only 8 s later still gives the stored session.
// What is typed into a prompt waits until the prompt takes it: on a busy
// machine its window shows, and is active, before its password field has
// the keyboard focus.
#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "model/PreferencesManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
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

// An accessibility bus of the keyring's prompter alone, where the test
// asks which of its widgets has the keyboard focus. Not the one the test
// reads cardora's widgets on: the screen reader's library the test uses
// there meets its own events in its handlers and locks up on a program as
// busy as the prompter starting. Asked over plain D-Bus calls, which nothing
// interrupts.
class PrompterBus {
public:
    PrompterBus()
    {
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:dir=") + m_folder.path()});
        if (!m_daemon.waitForStarted(5000))
            return;
        while (m_daemon.state() == QProcess::Running && !m_daemon.canReadLine())
            m_daemon.waitForReadyRead(5000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrompterBus()
    {
        QDBusConnection::disconnectFromBus(connectionName);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    PrompterBus(const PrompterBus&) = delete;
    PrompterBus& operator=(const PrompterBus&) = delete;

    QString address() const { return m_address; }

    // The widget of the process that has the keyboard focus: its role
    // ("password text" for a password field) and how many characters it
    // holds; nothing while no widget of it has the focus.
    struct Focus {
        QString role;
        int characters = -1;
    };
    std::optional<Focus> focusOf(qint64 processId)
    {
        if (m_address.isEmpty() || processId <= 0)
            return std::nullopt;
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName);
        if (!bus.isConnected())
            return std::nullopt;
        for (const QString& name : bus.interface()->registeredServiceNames().value()) {
            if (name.startsWith(u':') && bus.interface()->servicePid(name).value() == quint64(processId))
                return focusBelow(bus, name, QStringLiteral("/org/a11y/atspi/accessible/root"), 0);
        }
        return std::nullopt;
    }

private:
    static inline const QString connectionName = QStringLiteral("keyring-prompter-accessibility");

    static QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                             const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 5000);
    }

    std::optional<Focus> focusBelow(const QDBusConnection& bus, const QString& service, const QString& path, int depth)
    {
        if (depth > 40)
            return std::nullopt;
        const QDBusMessage states =
            call(bus, service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        const auto words = states.arguments().value(0).value<QDBusArgument>();
        QList<uint> bits;
        if (states.type() == QDBusMessage::ReplyMessage)
            words >> bits;
        // Bit 12 of the first word: focused.
        if (!bits.isEmpty() && (bits.first() & (1u << 12))) {
            Focus focus;
            focus.role = call(bus, service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                              QStringLiteral("GetRoleName"))
                             .arguments()
                             .value(0)
                             .toString();
            const QDBusMessage count =
                call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount")});
            if (count.type() == QDBusMessage::ReplyMessage)
                focus.characters = count.arguments().value(0).value<QDBusVariant>().variant().toInt();
            return focus;
        }
        const QDBusMessage children =
            call(bus, service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        if (children.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        QList<std::pair<QString, QString>> found;
        const auto list = children.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childService >> childPath;
            list.endStructure();
            found.append({childService, childPath.path()});
        }
        list.endArray();
        for (const auto& [childService, childPath] : found) {
            if (auto focus = focusBelow(bus, childService, childPath, depth + 1))
                return focus;
        }
        return std::nullopt;
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// gnome-keyring's Secret Service for the sandbox's home, on the session bus
// cardora is started on; its prompts are windows of gcr-prompter.
class Keyring {
public:
    Keyring(const CardoraSandbox& sandbox, const PrompterBus& prompterBus)
    {
        const QString bus = LangSessionBus::shared().address();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        environment.insert(QStringLiteral("HOME"), sandbox.home());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), sandbox.dataHome());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox.configHome());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sandbox.runtimeDirectory());
        // The prompter is started by the bus: it needs the display, and
        // offers its widgets on an accessibility bus of its own. The
        // accessibility bus cardora's widgets are read on is started first,
        // so its programs never learn of the prompter's.
        LangSessionBus::shared().accessibilityBus();
        QProcess update;
        update.setProcessEnvironment(environment);
        update.start(QStringLiteral("dbus-update-activation-environment"),
                     {QStringLiteral("DISPLAY"), QStringLiteral("AT_SPI_BUS_ADDRESS=") + prompterBus.address()});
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

QString sessionWentToTheFile(const CardoraProcess& cardora)
{
    return QStringLiteral("the session went to the file: ")
        + cardora.lines().filter(QStringLiteral("Secret Service")).join(QStringLiteral("; "));
}

// Where typed keys go now, for failure messages.
QString typingGoesTo(PrompterBus& widgets, const QString& prompt)
{
    const auto focus = widgets.focusOf(desktop::windowProcess(prompt));
    return QStringLiteral("prompt %1; active %2; input focus %3; focused widget: %4 holding %5 characters")
        .arg(desktop::describeWindow(prompt), desktop::describeWindow(activeWindow()),
             desktop::describeWindow(desktop::focusWindow()), focus ? focus->role : QStringLiteral("none"))
        .arg(focus ? focus->characters : -1);
}

// What is typed now goes into a password field of the prompt, which holds
// the characters typed so far: the prompt's window is active and holds the
// X input focus, and the field has its keyboard focus.
bool promptTakesTyping(PrompterBus& widgets, const QString& prompt, int characters)
{
    if (prompt.isEmpty() || activeWindow() != prompt || desktop::focusWindow() != prompt)
        return false;
    const auto focus = widgets.focusOf(desktop::windowProcess(prompt));
    return focus && focus->role == QLatin1String("password text") && focus->characters == characters;
}

// Types the text into the prompt's focused password field, once it takes
// what is typed, and waits until the field holds all of it.
void typeIntoPrompt(PrompterBus& widgets, const QString& prompt, const QString& text)
{
    QTRY_VERIFY2_WITH_TIMEOUT(promptTakesTyping(widgets, prompt, 0), qPrintable(typingGoesTo(widgets, prompt)),
                              waitLimitMs);
    desktop::typeText(text);
    QTRY_VERIFY2_WITH_TIMEOUT(promptTakesTyping(widgets, prompt, int(text.size())),
                              qPrintable(typingGoesTo(widgets, prompt)), waitLimitMs);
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
        PrompterBus prompterBus;
        QVERIFY(!prompterBus.address().isEmpty());
        auto keyring = std::make_unique<Keyring>(sandbox, prompterBus);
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
        typeIntoPrompt(prompterBus, prompt, keyringPassword);
        if (QTest::currentTestFailed())
            return;
        // On to the confirmation field, empty.
        pressKeys(QStringLiteral("Tab"));
        typeIntoPrompt(prompterBus, prompt, keyringPassword);
        if (QTest::currentTestFailed())
            return;
        pressKeys(QStringLiteral("Return"));

        // The session is kept: the settings window is back with the outcome.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.shows(email), waitLimitMs);
        QVERIFY2(!cardora->hasLine(QStringLiteral("the session is kept in")),
                 qPrintable(sessionWentToTheFile(*cardora)));

        // The next start: the keyring is locked and asks for its password.
        QVERIFY(::kill(pid_t(cardora->processId()), SIGTERM) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasExited(), waitLimitMs);
        keyring.reset();
        keyring = std::make_unique<Keyring>(sandbox, prompterBus);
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
        typeIntoPrompt(prompterBus, unlock, keyringPassword);
        if (QTest::currentTestFailed())
            return;
        pressKeys(QStringLiteral("Return"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Unlock Keyring")).isEmpty(), waitLimitMs);

        // The user is signed in: the draft is made.
        QVERIFY2(session.showEditorFor(QStringLiteral("some words")), qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ [AI] Draft applied for cardType: Basic")), waitLimitMs);
        QVERIFY2(!cardora->hasLine(QStringLiteral("Please sign in")), qPrintable(cardora->lines().join(u'\n')));
        QVERIFY2(!cardora->hasLine(QStringLiteral("the session is kept in")),
                 qPrintable(sessionWentToTheFile(*cardora)));
        QCOMPARE(sandbox.backend.functionCalls().size(), 1);
    }
};

CARDORA_TEST(KeyringE2eTest)
#include "KeyringE2eTest.moc"
