/*
 * Tests how the service decides whether Anki is running and what it reports about the connection.
 * A temporary folder laid out like /proc supplies made-up processes, and a stub supplies or
 * withholds the HTTP answer. checkConnection combines the two: the answer is decisive when it is
 * usable, otherwise the process scan picks between two failure codes. The process root must be set
 * before the call, or the scan looks at the real processes of the machine.
 */
#include "AsyncWait.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"

#include "anki/AnkiConnectService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// A stand-in for /proc: one folder per process with its executable link and
// its NUL-separated command line.
class FakeProc {
public:
    // The folder is deleted together with this object, so it must outlive the service calls that
    // scan it.
    QString root() const { return m_dir.path(); }

    void add(const QString& pid, const QString& exe, const QStringList& arguments)
    {
        const QString folder = m_dir.path() + '/' + pid;
        QDir().mkpath(folder);
        // An empty exe leaves the link out, which stands for a process whose executable cannot be
        // read. The link's target need not exist, since only its path text is wanted.
        if (!exe.isEmpty())
            QFile::link(exe, folder + "/exe");
        QFile cmdline(folder + "/cmdline");
        QVERIFY(cmdline.open(QIODevice::WriteOnly));
        for (const QString& argument : arguments) {
            cmdline.write(argument.toUtf8());
            // Writes the literal's terminating NUL, which the explicit length of 1 includes. The
            // argument "bash" thus takes five bytes in the file.
            cmdline.write("", 1);
        }
    }

private:
    QTemporaryDir m_dir;
};

// "pid|exe|arg0 arg1 ..." per entry, entries separated by ";"
void fill(FakeProc& proc, const QString& entries)
{
    // Empty entries are skipped, so an empty string adds no process. Missing parts read as empty:
    // "10|/opt/Anki/ANKI|" gives a link and an empty command line. Arguments are split at spaces
    // and so cannot contain one, but the exe path can.
    for (const QString& entry : entries.split(';', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split('|');
        QString pid = parts.value(0);
        // The test's own process id is known only at run time, so the table uses this word for it.
        if (pid == "self")
            pid = QString::number(QCoreApplication::applicationPid());
        proc.add(pid, parts.value(1), parts.value(2).split(' ', Qt::SkipEmptyParts));
    }
}
} // namespace

class ConnectionCheckTest : public QObject {
    Q_OBJECT

private slots:
    void processProbeLooksForAnki_data()
    {
        QTest::addColumn<QString>("processes");
        QTest::addColumn<bool>("running");
        QTest::newRow("no processes") << "" << false;
        QTest::newRow("other programs") << "10|/usr/bin/bash|bash;11|/usr/bin/python3|python3 /opt/tool.py" << false;
        QTest::newRow("anki executable") << "10|/usr/bin/anki|/usr/bin/anki" << true;
        QTest::newRow("letter case") << "10|/opt/Anki/ANKI|" << true;
        // Linux appends " (deleted)" to the link's target when the running file has been removed
        // or replaced, for example by an update.
        QTest::newRow("replaced on disk") << "10|/usr/bin/anki (deleted)|" << true;
        // Without a readable link the command line decides, and the script in second place counts
        // as well as the program in first.
        QTest::newRow("python running anki, exe unreadable") << "10||python3 /usr/local/bin/anki" << true;
        QTest::newRow("started by bare name") << "10||anki -p User" << true;
        QTest::newRow("anki only as third argument") << "10|/usr/bin/python3|python3 -m anki" << false;
        // The file name must be exactly anki apart from letter case; ankiconnect, anki-sync-server
        // and anki.txt do not count.
        QTest::newRow("names that only contain anki")
            << "10|/usr/bin/ankiconnect|ankiconnect;11|/opt/anki-sync-server|x /home/anki.txt" << false;
        QTest::newRow("our own process") << "self|/usr/bin/anki|anki" << false;
        QTest::newRow("not a process folder") << "sys|/usr/bin/anki|anki" << false;
    }

    void processProbeLooksForAnki()
    {
        QFETCH(QString, processes);
        QFETCH(bool, running);
        FakeProc proc;
        fill(proc, processes);
        AnkiConnectService service(QUrl("http://127.0.0.1:1"));
        service.setProcessRoot(proc.root());
        QCOMPARE(service.isAnkiProcessRunning(), running);
    }

    void missingProcessFolderFindsNothing()
    {
        AnkiConnectService service(QUrl("http://127.0.0.1:1"));
        service.setProcessRoot("/nonexistent/proc");
        QVERIFY(!service.isAnkiProcessRunning());
    }

    void probeFindsARealProcessNamedAnki()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("anki");
        // The copied sleep keeps its permissions and can run, and its new name is what the scan
        // should find. No process root is set here, so the real one is used.
        QVERIFY(QFile::copy("/bin/sleep", program));
        QProcess process;
        process.start(program, {"30"});
        QVERIFY(process.waitForStarted());
        AnkiConnectService service(QUrl("http://127.0.0.1:1"));
        // The result is stored first so that the process is stopped before QVERIFY, which leaves
        // the function on failure.
        const bool found = service.isAnkiProcessRunning();
        process.kill();
        process.waitForFinished();
        QVERIFY(found);
    }

    void checkConnectionHasThreeOutcomes_data()
    {
        QTest::addColumn<QString>("anki");     // how AnkiConnect answers
        QTest::addColumn<bool>("ankiProcess"); // an Anki process runs
        QTest::addColumn<int>("code");
        // Code 0 means a usable answer, whether or not a process is found. Without one, the code
        // is 2 if an Anki process runs and 1 if not.
        QTest::newRow("answering") << "answers" << false << 0;
        QTest::newRow("answering, Anki running") << "answers" << true << 0;
        QTest::newRow("nothing listens, no Anki") << "refused" << false << 1;
        QTest::newRow("nothing listens, Anki runs") << "refused" << true << 2;
        QTest::newRow("status 500, Anki runs") << "500" << true << 2;
        QTest::newRow("status 500, no Anki") << "500" << false << 1;
        QTest::newRow("error reply, Anki runs") << "error" << true << 2;
        QTest::newRow("null result, no Anki") << "null" << false << 1;
    }

    void checkConnectionHasThreeOutcomes()
    {
        QFETCH(QString, anki);
        QFETCH(bool, ankiProcess);
        QFETCH(int, code);
        StubAnkiConnect stub;
        if (anki == "refused")
            stub.server().stopListening();
        else if (anki == "500")
            stub.server().enqueue("POST", "/", StubResponse::json(QJsonObject{{"result", 6}}, 500));
        else if (anki == "error")
            stub.server().enqueue("POST", "/", StubResponse::json(QJsonObject{{"result", QJsonValue::Null},
                                                                              {"error", "unsupported action"}}));
        else if (anki == "null")
            stub.server().enqueue("POST", "/", StubResponse::json(QJsonObject{{"result", QJsonValue::Null}}));

        FakeProc proc;
        if (ankiProcess)
            proc.add("4242", "/usr/bin/anki", {"/usr/bin/anki"});
        AnkiConnectService service(stub.url());
        // Set even when the folder is empty, so that an Anki running on the test machine cannot
        // turn an expected 1 into 2.
        service.setProcessRoot(proc.root());
        QCOMPARE(await(service.checkConnection()), code);
        // A closed listener records no request, so what was sent can be checked only in the other
        // cases.
        if (anki != "refused") {
            QCOMPARE(stub.actions(), QStringList{"version"});
            QCOMPARE(stub.requests("version").first().keys(), (QStringList{"action", "version"}));
        }
    }
};

CARDORA_TEST(ConnectionCheckTest)
#include "ConnectionCheckTest.moc"
