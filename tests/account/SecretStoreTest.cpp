/*
 * Checks how secrets reach the disk or the desktop keyring, and what is left of them when either
 * refuses. The file store is driven directly, through a full disk, a damaged file and a lack of
 * descriptors; the keyring store is mostly pointed at a bus address where nobody listens, so that
 * it turns to its fallback file. Many checks open a second store on the same path, because a fresh
 * instance shows what is on disk and not what the first one holds in memory. The last test runs
 * this executable again as child processes in a D-Bus session of their own, and they report
 * through their exit codes.
 */
#include "AsyncWait.h"
#include "FullDisk.h"
#include "LogCapture.h"
#include "NoFreeDescriptors.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/FileSecretStore.h"
#include "platform/KeychainSecretStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace cardora;
using namespace cardora::test;

namespace {
// The mask drops the file type, so the result compares directly with an octal literal such as
// 0600. A path that cannot be examined gives -1, which equals no mode.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Child process: writes a secret in the Secret Service, or checks it is there;
// a second argument is the fallback file.
int keychainChild(const QStringList& args)
{
    KeychainSecretStore store(QStringLiteral("org.cardora.Test"), args.value(1));
    // The parent turns 3 into a skipped test; 4 and 5 are failures.
    if (!await(store.answers()))
        return 3;
    if (args.value(0) == QLatin1String("write")) {
        store.write(QStringLiteral("session"), QByteArray("{\"access_token\":\"a\"}"));
        // The loop is entered only while something is pending: had the write finished already, the
        // signal would have gone before the connection and the loop would sit out its ten seconds.
        // Either the signal or the timer ends it, so the return line asks the store again.
        if (store.hasPendingWrites()) {
            QEventLoop loop;
            QObject::connect(&store, &KeychainSecretStore::pendingWritesDone, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return store.hasPendingWrites() ? 4 : 0;
    }
    // An absent secret compares unequal to the bytes, so missing and different both end in 5.
    return await(store.read(QStringLiteral("session"))) == QByteArray("{\"access_token\":\"a\"}") ? 0 : 5;
}
} // namespace

// The script in theSessionOutlivesTheProcess passes this name after --child.
CARDORA_TEST_CHILD(keychain, keychainChild)

class SecretStoreTest : public QObject {
    Q_OBJECT

private slots:
    void theFileStoreKeepsSecretsPrivateAndAcrossInstances()
    {
        TempEnvironment environment;
        const QString path = environment.appData() + QStringLiteral("/secrets.json");
        {
            FileSecretStore store(path);
            QVERIFY(!await(store.read("session")));
            // The explicit length keeps the zero byte, at which QByteArray would otherwise stop: 5
            // + 1 + 6 = 12.
            store.write("session", QByteArray("first\0binary", 12));
            store.write("other", "x");
            store.write("session", "second");
            QCOMPARE(modeOf(path), 0600);
        }
        FileSecretStore again(path);
        QCOMPARE(await(again.read("session")), std::optional<QByteArray>("second"));
        again.remove("session");
        QVERIFY(!FileSecretStore(path).value("session"));
        QCOMPARE(FileSecretStore(path).value("other"), std::optional<QByteArray>("x"));
        QCOMPARE(modeOf(path), 0600);
        // Hidden files are listed too, so a temporary file left behind by one of the rewrites
        // would show.
        const QStringList leftovers = QDir(environment.appData()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList{"secrets.json"});
    }

    // A session refreshed while the disk is full: the used one must not
    // come back at the next start. The newest is kept, read, and written
    // at the next chance.
    void aWriteTheDiskRefusedIsWrittenAtTheNextChance_data()
    {
        // The test branches on this string; a value other than "change" or "timer" takes the path
        // that destroys the store.
        QTest::addColumn<QString>("chance");
        QTest::newRow("the next change") << "change";
        QTest::newRow("the retry timer") << "timer";
        QTest::newRow("quit") << "quit";
    }
    void aWriteTheDiskRefusedIsWrittenAtTheNextChance()
    {
        QFETCH(QString, chance);
        TempEnvironment environment;
        const QString path = environment.appData() + QStringLiteral("/secrets.json");
        LogCapture log;
        auto store = std::make_unique<FileSecretStore>(path);
        store->write("session", "used refresh token");
        {
            // The shortage ends with this block, so the chances below find room again.
            FullDisk disk(8);
            // Two refused writes with different letters: the log must hold one warning for both,
            // and the read must give the later value.
            store->write("session", QByteArray(64, 'n'));
            store->write("session", QByteArray(64, 'N'));
        }
        QCOMPARE(log.count("⚠️ Cannot write " + path), 1);
        QVERIFY(!store->isSaved());
        QCOMPARE(await(store->read("session")), std::optional<QByteArray>(QByteArray(64, 'N')));
        // A second store sees only the disk. The old token is still whole there, so the refused
        // writes did not cut the file short.
        QCOMPARE(FileSecretStore(path).value("session"), std::optional<QByteArray>("used refresh token"));

        if (chance == "change") {
            store->write("other", "x");
        } else if (chance == "timer") {
            store->setRetryInterval(10);
            QTRY_VERIFY_WITH_TIMEOUT(store->isSaved(), waitLimitMs);
        } else {
            // Destroying the store stands for quitting: nothing of it runs afterwards, so the
            // newest value has to be written before this returns.
            store.reset();
        }
        QCOMPARE(FileSecretStore(path).value("session"), std::optional<QByteArray>(QByteArray(64, 'N')));
        QCOMPARE(modeOf(path), 0600);
        QVERIFY(log.contains("💾 Wrote " + path + " after an earlier failure"));
    }

    void aDamagedFileIsSetAside()
    {
        TempEnvironment environment;
        const QString path = environment.appData() + QStringLiteral("/secrets.json");
        // QFile creates no missing directories.
        QDir().mkpath(environment.appData());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not json");
        file.close();
        LogCapture log;
        FileSecretStore store(path);
        QVERIFY(!store.value("session"));
        store.write("session", "fresh");
        QCOMPARE(store.value("session"), std::optional<QByteArray>("fresh"));
        // Exactly one copy: the damaged file is set aside once, and the write after it must not
        // set aside the fresh one.
        QCOMPARE(QDir(environment.appData()).entryList({"secrets.json.corrupt-*"}).size(), 1);
    }

    // Too many open files is no damage: the other secrets in the file are
    // neither set aside nor written over.
    void aFileThatCannotBeOpenedIsKept()
    {
        TempEnvironment environment;
        QDir().mkpath(environment.appData());
        const QString path = environment.appData() + QStringLiteral("/secrets.json");
        FileSecretStore(path).write("session", "kept");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Comparing all bytes is stricter than comparing values: a rewrite with the same secrets
        // in another layout would fail too.
        const QByteArray before = file.readAll();
        file.close();
        LogCapture log;
        {
            // Locals are destroyed in reverse order, so descriptors are free again when the store
            // goes. The byte comparison below therefore also shows that refused changes are not
            // written at that point, unlike those a full disk refused.
            FileSecretStore store(path);
            const NoFreeDescriptors none;
            store.write("other", "new");
            QVERIFY(!store.lastChangeKept());
            store.remove("session");
            QVERIFY(!store.lastChangeKept());
        }
        QVERIFY(log.contains("⚠️ Not writing " + path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(QDir(environment.appData()).entryList({"secrets.json.corrupt-*"}).size(), 0);
        QCOMPARE(FileSecretStore(path).value("session"), std::optional<QByteArray>("kept"));
        // The next change reads the file again; once stored it is kept.
        FileSecretStore later(path);
        later.write("other", "new");
        QVERIFY(later.lastChangeKept());
        QCOMPARE(FileSecretStore(path).value("other"), std::optional<QByteArray>("new"));
    }

    // A keyring that turned to its file says what the file did with a change.
    void aChangeTheFallbackFileRefusesIsSeenThroughTheKeyring()
    {
        TempEnvironment environment;
        // An address under the temporary root, where nothing listens, keeps the test away from the
        // bus of the desktop it runs on.
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + environment.root().toUtf8() + "/no-bus");
        QDir().mkpath(environment.appData());
        const QString path = environment.appData() + QStringLiteral("/secrets.json");
        FileSecretStore(path).write("session", "kept");
        LogCapture log;
        KeychainSecretStore store(QStringLiteral("org.cardora.Test"), path);
        // Waiting for this read settles the store on its file, so usesFallback() can be asked
        // right after it and the removal below acts on the file.
        QCOMPARE(await(store.read("session")), std::optional<QByteArray>("kept"));
        QVERIFY(store.usesFallback());
        // Before the first change the answer is true: only a refusal makes it false.
        QVERIFY(store.lastChangeKept());
        {
            // Only the removal runs without descriptors; the checks after it open the file
            // themselves.
            const NoFreeDescriptors none;
            store.remove("session");
        }
        QVERIFY(!store.lastChangeKept());
        QCOMPARE(FileSecretStore(path).value("session"), std::optional<QByteArray>("kept"));
        store.remove("session");
        QVERIFY(store.lastChangeKept());
        QVERIFY(!FileSecretStore(path).value("session"));
    }

    void withoutSecretServiceTheFileIsUsed()
    {
        TempEnvironment environment;
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + environment.root().toUtf8() + "/no-bus");
        LogCapture log;
        const auto store = SecretStore::system(QStringLiteral("org.cardora.Test"));
        // The first read finds out, without blocking, that nobody answers.
        QVERIFY(!await(store->read("session")));
        // A cast to a reference throws for another type, so the kind of store that system()
        // returns is checked as well.
        QVERIFY(dynamic_cast<KeychainSecretStore&>(*store).usesFallback());
        QVERIFY(log.contains(QStringLiteral("⚠️ No Secret Service answered")));
        store->write("session", "kept");
        QCOMPARE(modeOf(environment.appData() + QStringLiteral("/secrets.json")), 0600);
        QCOMPARE(await(SecretStore::system(QStringLiteral("org.cardora.Test"))->read("session")),
                 std::optional<QByteArray>("kept"));
    }

    void writesBeforeTheFirstReadReachTheFallbackFile()
    {
        TempEnvironment environment;
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + environment.root().toUtf8() + "/no-bus");
        LogCapture log;
        KeychainSecretStore store(QStringLiteral("org.cardora.Test"), environment.appData() + QStringLiteral("/secrets.json"));
        store.write("session", "early");
        // Read back at once, before the Secret Service has said anything.
        QCOMPARE(await(store.read("session")), std::optional<QByteArray>("early"));
        // The early write stops being pending only when it has reached a place to stay. Looking at
        // the file before that could find nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!store.hasPendingWrites(), waitLimitMs);
        QVERIFY(store.usesFallback());
        QCOMPARE(FileSecretStore(environment.appData() + QStringLiteral("/secrets.json")).value("session"),
                 std::optional<QByteArray>("early"));
    }

    // A keyring daemon that answers reads; unlocked it stores secrets, locked
    // with nobody to unlock it (no prompter) it refuses them.
    void theSessionOutlivesTheProcess_data()
    {
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("keptInFile");
        QTest::newRow("keyring stores it; the file's old copy goes") << true << false;
        QTest::newRow("keyring refuses it; the file keeps it") << false << true;
    }

    void theSessionOutlivesTheProcess()
    {
        QFETCH(bool, unlocked);
        QFETCH(bool, keptInFile);
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (daemon.isEmpty() || session.isEmpty())
            QSKIP("gnome-keyring-daemon or dbus-run-session is not installed");
        TempEnvironment environment;
        QDir(environment.root()).mkpath("home");
        QDir(environment.root()).mkpath("runtime");
        // XDG_RUNTIME_DIR has to be accessible to its owner alone, mode 0700.
        QFile::setPermissions(environment.root() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString file = environment.root() + "/secrets.json";
        // The old value tells the outcomes apart: it must be gone when the keyring takes the
        // session, and replaced when the file keeps it.
        FileSecretStore(file).write("session", "stale from an earlier run");
        // The eval puts the variables the daemon prints into the shell, from which both children
        // inherit them. With --unlock the daemon reads the password from its standard input.
        const QString start = unlocked
            ? QStringLiteral("eval \"$(printf 'cardora-test' | gnome-keyring-daemon --unlock --components=secrets)\" >/dev/null 2>&1; ")
            : QStringLiteral("eval \"$(gnome-keyring-daemon --start --components=secrets)\" >/dev/null 2>&1; ");
        // Paths come in as positional parameters, so blanks or quotes in them need no escaping.
        // The read is a process of its own and runs only if the write returned 0; the shell ends
        // with the code of the child that ran last.
        const QString script = QStringLiteral("export HOME=\"$1\" XDG_RUNTIME_DIR=\"$2\" DISPLAY=; ") + start +
            QStringLiteral("\"$3\" --child keychain write \"$4\" && \"$3\" --child keychain read \"$4\"");
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // The second "sh" fills $0, which makes home, runtime directory, executable and secrets
        // file $1 to $4.
        process.start(session, {"--", "sh", "-c", script, "sh", environment.root() + "/home",
                                environment.root() + "/runtime", QCoreApplication::applicationFilePath(), file});
        QVERIFY(process.waitForFinished(waitLimitMs));
        // dbus-run-session hands on the exit code of its program, so this is the 3 from
        // keychainChild.
        if (process.exitCode() == 3)
            QSKIP("gnome-keyring did not start in this environment");
        QCOMPARE(process.exitCode(), 0);
        const auto inFile = FileSecretStore(file).value("session");
        // A failed comparison leaves the test here, so the dereference below has a value whenever
        // it is reached.
        QCOMPARE(inFile.has_value(), keptInFile);
        if (keptInFile)
            QCOMPARE(*inFile, QByteArray("{\"access_token\":\"a\"}"));
    }
};

CARDORA_TEST(SecretStoreTest)
#include "SecretStoreTest.moc"
