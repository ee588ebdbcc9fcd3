#include "FileBytes.h"
#include "FullDisk.h"
#include "LogCapture.h"
#include "NoFreeDescriptors.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QSettings>
#include <QTest>

#include <optional>

using namespace cardora;
using namespace cardora::test;

namespace {
QStringList corruptCopies(const QString& folder)
{
    return QDir(folder).entryList({"Cardora.ini.corrupt-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
}
} // namespace

class UserDefaultsFileTest : public QObject {
    Q_OBJECT
private slots:
    // The file only ever holds strings, numbers and lists: a typed value
    // (which QSettings would build, pixmaps included) is skipped, the rest
    // of the file still reads.
    void typedValuesAreNeverBuilt_data()
    {
        QTest::addColumn<QByteArray>("line");
        // A QBitmap as QDataStream writes a QVariant of type 4098 (null bitmap).
        QTest::newRow("bitmap") << QByteArray("odd=@Variant(\\0\\0\\x10\\x2\\0\\0\\0\\0)");
        QTest::newRow("rect") << QByteArray("odd=@Rect(1 2 3 4)");
        QTest::newRow("size") << QByteArray("odd=@Size(3 4)");
        QTest::newRow("point") << QByteArray("odd=@Point(3 4)");
        QTest::newRow("date") << QByteArray("odd=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0%\\x8a\\xf0\\0\\0\\0\\0\\x1)");
        QTest::newRow("inside a list") << QByteArray("odd=a, @Rect(1 2 3 4), b");
        QTest::newRow("quoted") << QByteArray("odd=\"@Rect(1 2 3 4)\"");
    }
    void typedValuesAreNeverBuilt()
    {
        QFETCH(QByteArray, line);
        TempEnvironment env;
        LogCapture log;
        const QString path = env.root() + "/Cardora.ini";
        writeFile(path, "[General]\nhasCompletedOnboarding=true\n" + line + "\nonboardingCurrentStep=3\n");

        UserDefaults defaults(path);
        QVERIFY(!defaults.contains("odd"));
        QVERIFY(defaults.boolValue("hasCompletedOnboarding"));
        QCOMPARE(defaults.integer("onboardingCurrentStep"), 3);
        QVERIFY(log.contains("odd"));
        // Not a damaged file: it stays where it is.
        QVERIFY(corruptCopies(env.root()).isEmpty());
    }

    // Files of older versions (written by QSettings) read the same, and what
    // we write reads the same through QSettings.
    void theFileSpeaksQSettingsIni_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("readBack");   // as it comes back from the file
        QTest::newRow("plain") << QVariant("1.0.0") << QVariant("1.0.0");
        QTest::newRow("spaces at the ends") << QVariant("  a b  ") << QVariant("  a b  ");
        QTest::newRow("separators") << QVariant("a,b;c=d") << QVariant("a,b;c=d");
        QTest::newRow("escapes") << QVariant("q\"u\\o\nte\t\x01" "9") << QVariant("q\"u\\o\nte\t\x01" "9");
        QTest::newRow("unicode") << QVariant("Grüße 漢字 🙂") << QVariant("Grüße 漢字 🙂");
        QTest::newRow("at sign") << QVariant("@Rect(1 2 3 4)") << QVariant("@Rect(1 2 3 4)");
        QTest::newRow("path") << QVariant("/usr/bin/cardora") << QVariant("/usr/bin/cardora");
        QTest::newRow("bool") << QVariant(true) << QVariant("true");
        QTest::newRow("number") << QVariant(7) << QVariant("7");
        QTest::newRow("fraction") << QVariant(800.5) << QVariant("800.5");
        QTest::newRow("list") << QVariant(QStringList{"welcome", "a, b", ""})
                              << QVariant(QStringList{"welcome", "a, b", ""});
        QTest::newRow("empty list") << QVariant(QStringList{}) << QVariant();
        QTest::newRow("one-item list") << QVariant(QStringList{"welcome"}) << QVariant("welcome");
        QTest::newRow("bytes") << QVariant(QByteArray("{\"a\":1}\n\0\xff", 10))
                               << QVariant(QByteArray("{\"a\":1}\n\0\xff", 10));
    }
    void theFileSpeaksQSettingsIni()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, readBack);
        TempEnvironment env;
        const QString ours = env.root() + "/ours.ini";
        const QString theirs = env.root() + "/theirs.ini";
        UserDefaults(ours).set("key", value);
        {
            QSettings older(theirs, QSettings::IniFormat);
            older.setValue("key", value);
        }
        QCOMPARE(QSettings(ours, QSettings::IniFormat).value("key"), readBack);
        QCOMPARE(UserDefaults(theirs).value("key"), readBack);
        QCOMPARE(UserDefaults(ours).value("key"), readBack);
    }

    // Found by fuzzing: a byte-order mark right after an escape was lost.
    void whatIsWrittenReadsBackTheSame_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("mark after an escape") << QVariant(QString::fromUtf16(u"\t\uFEFFx"));
        QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xD800)) + "a");
        QTest::newRow("NUL before a digit") << QVariant(QString(QChar(0)) + "7");
        QTest::newRow("list of odd items")
            << QVariant(QStringList{" a", "@@b", "c,d", "", QString::fromUtf16(u"\uFEFF")});
    }
    void whatIsWrittenReadsBackTheSame()
    {
        QFETCH(QVariant, value);
        TempEnvironment env;
        const QString path = env.root() + "/Cardora.ini";
        UserDefaults(path).set("key", value);
        QCOMPARE(UserDefaults(path).value("key"), value);
    }

    // As with the JSON settings: a file that cannot be read is kept aside,
    // a line says so, and the store starts over without touching the copy.
    void aDamagedFileIsSetAsideAndLogged_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("zeros") << QByteArray(512, '\0');
        QTest::newRow("not UTF-8") << QByteArray("[General]\nonboardingCurrentStep=\xff\xfe\n");
        QTest::newRow("cut mid-line") << QByteArray("[General]\nhasCompletedOnboarding=true\nonboardingCurr");
        QTest::newRow("open section") << QByteArray("[Gene");
        QTest::newRow("open quote") << QByteArray("[General]\nonboardingCompletedVersion=\"1.0\n");
    }
    void aDamagedFileIsSetAsideAndLogged()
    {
        QFETCH(QByteArray, content);
        TempEnvironment env;
        LogCapture log;
        const QString path = env.root() + "/Cardora.ini";
        writeFile(path, content);

        UserDefaults defaults(path);
        QVERIFY(!defaults.contains("hasCompletedOnboarding"));
        const QStringList copies = corruptCopies(env.root());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(env.root() + "/" + copies.first()), content);
        QVERIFY(log.contains("Cardora.ini"));

        defaults.set("onboardingCurrentStep", 0);
        QCOMPARE(UserDefaults(path).integer("onboardingCurrentStep"), 0);
        QCOMPARE(readFile(env.root() + "/" + copies.first()), content);
    }

    // A file that could not be read is no damage: it stays where it is.
    // An I/O error lasts: this run writes nothing over it, and says so at
    // the first change. The limit of open files passes: the next access
    // reads the file, and the changes made meanwhile (a key set, a key
    // removed) go on top of what it holds; a notice that they were not
    // kept goes once they are.
    void aFileNotReadIsLeftOrReadAgain_data()
    {
        QTest::addColumn<bool>("atLimit");
        QTest::newRow("at the limit of open files") << true;
        QTest::newRow("an I/O error") << false;
    }
    void aFileNotReadIsLeftOrReadAgain()
    {
        QFETCH(bool, atLimit);
        TempEnvironment env;
        const QString path = env.root() + "/Cardora.ini";
        const QByteArray content = "[General]\nhasCompletedOnboarding=true\nonboardingCurrentStep=3\nlanguage=de\n";
        if (atLimit)
            writeFile(path, content);
        else
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path)); // every read fails
        LogCapture log;
        QObject listener;
        int keptAgain = 0;
        std::optional<UserDefaults> defaults;
        {
            std::optional<NoFreeDescriptors> none;
            if (atLimit)
                none.emplace();
            defaults.emplace(path);
            defaults->whenKeptAgain(&listener, [&keptAgain] { ++keptAgain; });
            QVERIFY(!defaults->boolValue("hasCompletedOnboarding"));
            QCOMPARE(defaults->keepsChanges(), atLimit);
            defaults->set("onboardingCurrentStep", 4);
            defaults->remove("hasCompletedOnboarding");
            // The user is told at the first change, and only then.
            QCOMPARE(defaults->firstChangeNotKept(),
                     std::optional(atLimit ? ChangeNotKept::unsaved : ChangeNotKept::unreadable));
            defaults->set("onboardingCurrentStep", 5);
            QVERIFY(!defaults->firstChangeNotKept());
            QCOMPARE(defaults->integer("onboardingCurrentStep"), 5);
        }
        QVERIFY(log.contains("⚠️ Cannot read Cardora.ini: "));
        QVERIFY(corruptCopies(env.root()).isEmpty());
        if (!atLimit) {
            QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/proc/self/mem"));
            defaults->set("onboardingCurrentStep", 6);
            QVERIFY(!defaults->firstChangeNotKept());
            QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/proc/self/mem"));
            QCOMPARE(keptAgain, 0);
            return;
        }
        QCOMPARE(readFile(path), content);
        QCOMPARE(keptAgain, 0);
        // The next access.
        QCOMPARE(defaults->string("language"), std::optional<QString>("de"));
        QCOMPARE(defaults->integer("onboardingCurrentStep"), 5);
        QVERIFY(!defaults->contains("hasCompletedOnboarding"));
        QCOMPARE(keptAgain, 1);
        QVERIFY(!defaults->firstChangeNotKept());
        const UserDefaults next(path);
        QCOMPARE(next.string("language"), std::optional<QString>("de"));
        QCOMPARE(next.integer("onboardingCurrentStep"), 5);
        QVERIFY(!next.contains("hasCompletedOnboarding"));
    }

    // Each write holds the whole store: a write that fails is told once,
    // the first one that succeeds keeps every change before it (told or
    // not) and calls whoever showed a notice, and a failure after that is
    // told again.
    void aFailureIsToldOnceUntilTheFileIsWrittenAgain()
    {
        TempEnvironment env;
        const QString path = env.root() + "/Cardora.ini";
        UserDefaults defaults(path);
        QObject listener;
        int keptAgain = 0;
        defaults.whenKeptAgain(&listener, [&keptAgain] { ++keptAgain; });
        {
            const FullDisk full(0);
            defaults.set("onboardingCurrentStep", 1);
            QCOMPARE(defaults.firstChangeNotKept(), std::optional(ChangeNotKept::unsaved));
            defaults.set("hasCompletedOnboarding", true);
            QVERIFY(!defaults.firstChangeNotKept());
        }
        QVERIFY(!UserDefaults(path).contains("onboardingCurrentStep"));
        QCOMPARE(keptAgain, 0);
        defaults.set("walkthrough_save", true);
        QVERIFY(!defaults.firstChangeNotKept());
        QCOMPARE(keptAgain, 1);
        {
            const UserDefaults file(path);
            QCOMPARE(file.integer("onboardingCurrentStep"), 1);
            QVERIFY(file.boolValue("hasCompletedOnboarding") && file.boolValue("walkthrough_save"));
        }
        defaults.set("onboardingCurrentStep", 2);
        QCOMPARE(keptAgain, 1);
        {
            const FullDisk full(0);
            defaults.remove("walkthrough_save");
            QCOMPARE(defaults.firstChangeNotKept(), std::optional(ChangeNotKept::unsaved));
        }
        defaults.set("onboardingCurrentStep", 3);
        QCOMPARE(keptAgain, 2);
        QVERIFY(!UserDefaults(path).contains("walkthrough_save"));
    }

    void commentsBlankLinesAndSectionsAreRead()
    {
        TempEnvironment env;
        const QString path = env.root() + "/Cardora.ini";
        writeFile(path, "\xEF\xBB\xBF; written by hand\r\n\r\n[General]\r\nwalkthrough_save = true ; done\r\n"
                       "\n[extra]\nname=\"x\"\n");
        UserDefaults defaults(path);
        QVERIFY(defaults.boolValue("walkthrough_save"));
        QCOMPARE(defaults.string("extra/name"), QString("x"));
        QVERIFY(corruptCopies(env.root()).isEmpty());
    }
};

CARDORA_TEST(UserDefaultsFileTest)
#include "UserDefaultsFileTest.moc"
