// Where the app finds the modules it loads and the programs it starts: in a
// build folder beside the executable, installed in the private folder beside
// bin/. A copy run from either place must find its own parts.
#include "TestRegistry.h"

#include "platform/PlatformModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;

class InstalledLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void helperDirectoryFollowsTheLayout_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("executableFolder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("build folder") << QStringList{"build/cardora", "build/cardora-tesseract.so", "build/cardora-browser"}
                                      << "build" << "build";
        QTest::newRow("installed in /usr")
            << QStringList{"usr/bin/cardora", "usr/libexec/cardora/cardora-tesseract.so", "usr/libexec/cardora/cardora-browser"}
            << "usr/bin" << "usr/libexec/cardora";
        QTest::newRow("installed in a staging folder")
            << QStringList{"stage/opt/app/bin/cardora", "stage/opt/app/libexec/cardora/cardora-audio"}
            << "stage/opt/app/bin" << "stage/opt/app/libexec/cardora";
        // Another program's file of that name is not our folder.
        QTest::newRow("a file where the folder would be") << QStringList{"usr/bin/cardora", "usr/libexec/cardora"}
                                                          << "usr/bin" << "usr/bin";
    }

    void helperDirectoryFollowsTheLayout()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, executableFolder);
        QFETCH(QString, expected);
        QTemporaryDir root;
        for (const QString& name : files) {
            const QString path = root.filePath(name);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(PlatformModule::helperDirectory(root.filePath(executableFolder)), root.filePath(expected));
    }
};

CARDORA_TEST(InstalledLayoutTest)
#include "InstalledLayoutTest.moc"
