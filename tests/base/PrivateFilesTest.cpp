/*
 * Checks on disk the permission bits that the writers and folder makers of the program leave
 * behind. Each case works under the root of its own TempEnvironment, writes through the program's
 * own classes and then reads the bits back with mode(). Where a case sets the process-wide umask,
 * it puts the old one back at its end. Another case makes a write fail part-way and looks at what
 * is left in the folder.
 */
#include "FullDisk.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"

#include "base/AppPaths.h"
#include "base/AtomicFile.h"
#include "language_cards/MediaCacheService.h"
#include "platform/FileSecretStore.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace cardora;
using namespace cardora::test;

namespace {
// The mode bits as the disk holds them (QFile mixes in the user's rights).
int mode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // 07777 keeps the set-user, set-group and sticky bits beside the nine rwx bits, so a stray one
    // of those fails the comparison too.
    return int(info.st_mode & 07777);
}
} // namespace

// Our folders are 0700 and our files 0600: they hold the user's e-mail,
// decks and, without a keyring, the session.
class PrivateFilesTest : public QObject {
    Q_OBJECT
private slots:
    void foldersAndFilesAreTheOwnersOnly_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("settings file") << "settings";
        QTest::newRow("secret file") << "secrets";
        QTest::newRow("user defaults") << "defaults";
        QTest::newRow("media for notes") << "media";
    }
    void foldersAndFilesAreTheOwnersOnly()
    {
        QFETCH(QString, what);
        TempEnvironment env;
        // Under 022 a plain mkdir gives 0755 and a plain new file 0644, so 0700 and 0600 can only
        // come from the code under test, not from a strict umask of the shell.
        const mode_t previous = ::umask(022);
        // Two levels, so that the parent made on the way is checked as well as the last folder.
        const QString folder = env.root() + "/one/two";
        QString file;
        if (what == "settings") {
            file = folder + "/auth_cache.json";
            QVERIFY(writeFileAtomically(file, "{}"));
        } else if (what == "secrets") {
            file = folder + "/secrets.json";
            FileSecretStore(file).write("supabase.session", "token");
        } else if (what == "media") {
            // Here the folder is made first; in the other branches making it is left to the
            // writer.
            QVERIFY(makePrivatePath(folder));
            file = folder + "/de_Baum_stroke.svg";
            MediaCacheService(folder).saveStrokeOrderSVG("<svg/>", "de_Baum_stroke.svg");
        } else {
            file = folder + "/Cardora.ini";
            UserDefaults(file).set("hasCompletedOnboarding", true);
        }
        ::umask(previous);
        QCOMPARE(mode(env.root() + "/one"), 0700);
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(file), 0600);
    }

    void aFileWrittenBeforeIsNarrowedOnItsNextWrite()
    {
        TempEnvironment env;
        const QString file = env.root() + "/preferences.json";
        QVERIFY(writeFileAtomically(file, "{}"));
        // This makes the file 0644, so the next write cannot pass by merely keeping the mode it
        // finds.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(writeFileAtomically(file, "{\"a\":1}"));
        QCOMPARE(mode(file), 0600);
    }

    // A write that fails only when flushed (a full disk) is a failure, and
    // the file in place stays whole.
    void aWriteCutShortLeavesTheOldFile()
    {
        TempEnvironment env;
        const QString file = env.root() + "/auth_cache.json";
        QVERIFY(writeFileAtomically(file, "{\"old\":1}"));
        // Starts as true, so only a failure that is really returned passes the check below.
        bool written = true;
        QString error;
        {
            FullDisk disk(16);
            written = writeFileAtomically(file, QByteArray(100, 'x'), &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{\"old\":1}"));
        // Hidden files are listed too, so a temporary file left behind under a dot name would
        // show.
        QCOMPARE(QDir(env.root()).entryList(QDir::Files | QDir::Hidden), QStringList{"auth_cache.json"});
    }

    void theAppFoldersAreTheOwnersOnly()
    {
        TempEnvironment env;
        // An older version made the data folder 0755.
        const mode_t previous = ::umask(022);
        QVERIFY(QDir().mkpath(env.appData()));
        // Proves the starting point: the 0700 on the next line is then the work of dataDirectory()
        // on a folder already there.
        QCOMPARE(mode(env.appData()), 0755);
        QCOMPARE(mode(AppPaths::dataDirectory()), 0700);
        QCOMPARE(mode(AppPaths::cacheDirectory()), 0700);
        QCOMPARE(mode(AppPaths::mediaDirectory()), 0700);
        ::umask(previous);
    }
};

CARDORA_TEST(PrivateFilesTest)
#include "PrivateFilesTest.moc"
