#include "TempEnvironment.h"
#include "TestRegistry.h"

#include "base/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace cardora;
using namespace cardora::test;

namespace {
// The entry's type as the folder holds it (a link is a link).
mode_t typeOf(const QString& path)
{
    struct stat entry {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 ? entry.st_mode & S_IFMT : 0;
}

// All that is in the folder, hidden entries included.
QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Neither read nor written over, for that reason.
void refusedAs(const QString& path, const QString& error)
{
    const WholeFile whole = readWholeFile(path);
    QCOMPARE(whole.status, WholeFile::Status::couldNotRead);
    QCOMPARE(whole.error, error);
    QCOMPARE(whyNotReplaceable(path), error);
    QString writeError;
    QVERIFY(!writeFileAtomically(path, "{}", &writeError));
    QCOMPARE(writeError, error);
}
} // namespace

// Whether a settings file could not be read or is corrupt is decided in one
// place: what is in the file's place and is not a file could not be read
// (never "corrupt", which would set it aside), and is never written over.
class AtomicFileNotAFileTest : public QObject {
    Q_OBJECT
private slots:
    void somethingElseInPlaceCannotBeReadNorReplaced_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder") << "folder" << "a folder, not a file";
        // Read without waiting for a writer that never comes.
        QTest::newRow("FIFO") << "fifo" << "a FIFO, not a file";
        QTest::newRow("link to a device") << "device" << "a device, not a file";
        QTest::newRow("link to nothing") << "dangling" << "a link to nothing";
    }
    void somethingElseInPlaceCannotBeReadNorReplaced()
    {
        QFETCH(QString, what);
        QFETCH(QString, error);
        TempEnvironment env;
        const QString folder = env.root() + QStringLiteral("/settings");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/preferences.json");
        if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else if (what == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (what == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        else
            QVERIFY(QFile::link(folder + QStringLiteral("/gone"), path));
        const mode_t type = typeOf(path);

        refusedAs(path, error);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(typeOf(path), type);
        QCOMPARE(entriesIn(folder), QStringList{QStringLiteral("preferences.json")});
    }

    // A file where one of the file's folders belongs (the settings folder
    // made a file) is the user's as well: it could not be read, and nothing
    // is written over it or beside it.
    void aFileForItsFolderCannotBeReadNorReplaced_data()
    {
        QTest::addColumn<QString>("inside");
        QTest::newRow("its folder") << "/preferences.json";
        QTest::newRow("a folder above") << "/sub/preferences.json";
    }
    void aFileForItsFolderCannotBeReadNorReplaced()
    {
        QFETCH(QString, inside);
        TempEnvironment env;
        const QString place = env.root() + QStringLiteral("/place");
        QVERIFY(QDir().mkdir(place));
        const QString folder = place + QStringLiteral("/settings");
        QVERIFY(writeFileAtomically(folder, "the user's"));
        const QString path = folder + inside;
        const QString error = QStringLiteral("a file is in place of one of its folders");

        refusedAs(path, error);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readWholeFile(folder).bytes, QByteArray("the user's"));
        QCOMPARE(entriesIn(place), QStringList{QStringLiteral("settings")});
    }

    // A file reached through a link is a file; nothing there is missing, as
    // is a file in a folder that is not there yet.
    void filesLinksAndNothing()
    {
        TempEnvironment env;
        const QString target = env.root() + QStringLiteral("/target.json");
        QVERIFY(writeFileAtomically(target, "{\"a\":1}"));
        const QString link = env.root() + QStringLiteral("/link.json");
        QVERIFY(QFile::link(target, link));
        const WholeFile linked = readWholeFile(link);
        QCOMPARE(linked.status, WholeFile::Status::read);
        QCOMPARE(linked.bytes, QByteArray("{\"a\":1}"));
        QVERIFY(whyNotReplaceable(link).isEmpty());
        QVERIFY(writeFileAtomically(link, "{\"a\":2}"));
        QCOMPARE(readWholeFile(target).bytes, QByteArray("{\"a\":2}"));

        QCOMPARE(readWholeFile(env.root() + QStringLiteral("/none.json")).status, WholeFile::Status::missing);
        QCOMPARE(readWholeFile(env.root() + QStringLiteral("/no/none.json")).status, WholeFile::Status::missing);
        QVERIFY(whyNotReplaceable(env.root() + QStringLiteral("/no/none.json")).isEmpty());
    }
};

CARDORA_TEST(AtomicFileNotAFileTest)
#include "AtomicFileNotAFileTest.moc"
