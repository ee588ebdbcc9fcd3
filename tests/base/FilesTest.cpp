/*
 * Checks where the app keeps its files, how it replaces them, what becomes of a corrupt one, and
 * how settings and environment overrides are read. Each test method makes its own TempEnvironment
 * first and takes its paths from it, so the methods share no files. Results are read back from the
 * disk or through a second object, not from the one that wrote them.
 */
#include "FileBytes.h"
#include "LogCapture.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"

#include "base/AppPaths.h"
#include "base/AtomicFile.h"
#include "base/BuildConfig.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

class FilesTest : public QObject {
    Q_OBJECT
private slots:
    void foldersFollowXdg()
    {
        TempEnvironment env;
        QCOMPARE(AppPaths::dataDirectory(), env.dataHome() + "/CardoraSystem");
        QCOMPARE(AppPaths::mediaDirectory(), env.cacheHome() + "/CardoraLangMedia");
        QVERIFY(QDir(env.appData()).exists());
        QVERIFY(QDir(env.cacheHome() + "/CardoraLangMedia").exists());
        QCOMPARE(AppPaths::dataFile("preferences.json"), env.appData() + "/preferences.json");
    }

    void atomicWriteReplacesAndCreatesFolders()
    {
        TempEnvironment env;
        const QString path = env.root() + "/a/b/file.json";
        QString error;
        QVERIFY(writeFileAtomically(path, "first", &error));
        QVERIFY(writeFileAtomically(path, "second", &error));
        QCOMPARE(readFile(path), QByteArray("second"));
        // Two writes leave file.json as the only visible file, so no temporary file stays beside
        // it.
        QCOMPARE(QDir(env.root() + "/a/b").entryList(QDir::Files), QStringList{"file.json"});
    }

    void atomicWriteReportsFailure()
    {
        TempEnvironment env;
        QFile blocker(env.root() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        // A regular file stands where the folder would have to be, so the folder cannot be made.
        // Unlike a permission bit, this stops root as well.
        QVERIFY(!writeFileAtomically(env.root() + "/blocker/inside.json", "x", &error));
        QVERIFY(!error.isEmpty());
    }

    void corruptFileIsSetAsideNotLost()
    {
        TempEnvironment env;
        LogCapture log;
        const QString path = env.root() + "/preferences.json";
        QVERIFY(writeFileAtomically(path, "{ not json"));
        const QString first = setAsideCorruptFile(path);
        QVERIFY(first.startsWith(path + ".corrupt-"));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(readFile(first), QByteArray("{ not json"));
        QVERIFY(log.contains("preferences.json"));

        // A second bad file within the same second gets a name of its own.
        QVERIFY(writeFileAtomically(path, "again"));
        const QString second = setAsideCorruptFile(path);
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        QCOMPARE(readFile(first), QByteArray("{ not json"));
        // The call before has already moved the file, so nothing is left at path and the answer is
        // an empty name.
        QCOMPARE(setAsideCorruptFile(path), QString());
    }

    void userDefaultsKeepTypesAcrossInstances()
    {
        TempEnvironment env;
        const QString path = env.root() + "/defaults.conf";
        {
            // The inner scope ends this object before another opens the same path, so what is
            // compared below has been through the file.
            UserDefaults defaults(path);
            QVERIFY(!defaults.contains("hasCompletedOnboarding"));
            // A key that was never set reads as false, just like a stored false; contains is what
            // tells the two apart.
            QCOMPARE(defaults.boolValue("hasCompletedOnboarding"), false);
            defaults.set("hasCompletedOnboarding", true);
            defaults.set("onboardingCompletedVersion", "1.0.0");
            defaults.set("blob", QByteArray("{\"a\":1}"));
            defaults.set("count", 7);
        }
        UserDefaults reopened(path);
        QCOMPARE(reopened.boolValue("hasCompletedOnboarding"), true);
        QCOMPARE(reopened.string("onboardingCompletedVersion"), QString("1.0.0"));
        QCOMPARE(reopened.data("blob"), QByteArray("{\"a\":1}"));
        QCOMPARE(reopened.integer("count"), 7);
        reopened.remove("count");
        QVERIFY(!reopened.string("count"));
    }

    void buildConfigPrefersEnvironment()
    {
        TempEnvironment env;
        env.set("CARDORA_BACKEND_URL", "http://127.0.0.1:9/project");
        env.set("CARDORA_ANKICONNECT_URL", "http://127.0.0.1:9999");
        QCOMPARE(BuildConfig::backendUrl(), QUrl("http://127.0.0.1:9/project"));
        QCOMPARE(BuildConfig::ankiConnectUrl(), QUrl("http://127.0.0.1:9999"));
    }
};

CARDORA_TEST(FilesTest)
#include "FilesTest.moc"
