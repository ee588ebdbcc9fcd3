/*
 * Checks that a request by host name makes no new thread, that a stuck lookup cannot hold a
 * request past its limit, and that a start without room for its threads is reported. One
 * HttpClient and the network's threads are made before the first test and shared by the methods
 * that send requests through it; the measure is the list of this process's threads before and
 * after. The tests of the task limit start this same executable again as a child, which keeps the
 * limit out of this process. The last method runs Qt's own lookup as a control.
 */
#include "AsyncWait.h"
#include "RoomAsNobody.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/HostLookup.h"
#include "platform/HttpClient.h"
#include "platform/NetworkThreads.h"

#include <QDir>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

// The kind travels as a column of test data, and a column's type has to be known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(cardora::HttpError::Kind)

namespace {

// The .invalid domain is reserved so that no name under it exists, which makes a failed lookup the
// expected answer.
const QString missingName = QStringLiteral("cardora-missing.invalid");

// This process's threads, by name (what a failure says).
QStringList threads()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread may end between the listing and this open. It then stands as a question mark
        // instead of being dropped, so the count stays that of the listing.
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QStringLiteral("?"));
    }
    names.sort();
    return names;
}

// Whether the system's resolver gives 127.0.0.1 for the name, asked without
// Qt (whose cache would then answer for us).
bool isLoopbackName(const QString& name)
{
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found) != 0)
        return false;
    bool loopback = false;
    for (addrinfo* each = found; each; each = each->ai_next)
        loopback = loopback
            || reinterpret_cast<sockaddr_in*>(each->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    ::freeaddrinfo(found);
    return loopback;
}

// Makes the network's threads with room for as many as the argument says,
// says whether it could, and leaves (a refused thread holds what waits
// for it).
int makeAtTheLimit(const QStringList& arguments)
{
    // The parent test takes exit code 3 to mean that the limit could not be set up, and skips. A
    // missing or unreadable argument counts as room for 0.
    if (!test::roomForThreadsAsNobody(arguments.value(0).toInt()))
        return 3;
    HttpClient http;
    const bool made = makeNetworkThreads(http);
    // Printed and not logged, because some rows turn the log messages off and the parent still
    // needs the answer.
    std::printf("made %d\n", int(made));
    // std::_Exit runs no destructors and may drop what stdio still buffers, and a pipe is buffered
    // in full, so the line has to be pushed out first.
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

CARDORA_TEST_CHILD(makeAtTheLimit, makeAtTheLimit)

// A request by host name is looked up on threads kept from the start, and
// so is each hop of its redirects: Qt's own lookup pool, whose threads
// expire and cannot be made again at the user's limit of tasks, makes none.
class HostLookupTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<HttpClient> m_http;

private slots:
    void initTestCase()
    {
        m_http = std::make_unique<HttpClient>();
        // The threads have to exist before a test takes its first count, or they would show up as
        // growth caused by a request.
        QVERIFY(makeNetworkThreads(*m_http));
    }
    void cleanupTestCase() { m_http.reset(); }

    void aRequestByNameMakesNoThread_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("hopTo"); // the host /hop redirects to
        QTest::addColumn<QNetworkRequest::RedirectPolicy>("policy");
        QTest::addColumn<int>("status");
        QTest::addColumn<HttpError::Kind>("kind"); // when status is 0
        const auto follow = QNetworkRequest::NoLessSafeRedirectPolicy;
        // Only a filler in the rows that get an answer: the kind is compared just when status is
        // 0.
        const auto none = HttpError::Kind::unreadable;
        QTest::newRow("by name") << "localhost" << "" << follow << 200 << none;
        QTest::newRow("an address redirected to a name") << "127.0.0.1" << "localhost" << follow << 200 << none;
        QTest::newRow("a name redirected to the machine's") << "localhost" << QHostInfo::localHostName() << follow << 200
                                                           << none;
        QTest::newRow("a name with no address") << missingName << "" << follow << 0 << HttpError::Kind::refused;
        QTest::newRow("redirected to a name with no address")
            << "localhost" << missingName << follow << 0 << HttpError::Kind::refused;
        // Both names can lead to the same server, yet they are different origins, so the policy
        // stops the hop and the caller gets an error, not the 302.
        QTest::newRow("the same origin only, redirected elsewhere")
            << "localhost" << "127.0.0.1" << QNetworkRequest::SameOriginRedirectPolicy << 0 << HttpError::Kind::unreadable;
        // Here the 302 itself is the answer, and its body is not compared.
        QTest::newRow("redirects left to the caller")
            << "localhost" << "127.0.0.1" << QNetworkRequest::ManualRedirectPolicy << 302 << none;
    }
    void aRequestByNameMakesNoThread()
    {
        QFETCH(QString, host);
        QFETCH(QString, hopTo);
        QFETCH(QNetworkRequest::RedirectPolicy, policy);
        QFETCH(int, status);
        QFETCH(HttpError::Kind, kind);
        if (hopTo == QHostInfo::localHostName() && !isLoopbackName(hopTo))
            QSKIP("This machine's name is not an address of its loopback");
        StubHttpServer server;
        server.route("GET", "/plain", StubResponse::text("plain"));
        // Without a hop the request goes straight to /plain. Otherwise it goes to /hop, whose
        // Location is the stub's own /plain URL with only the host changed, so the port stays
        // right.
        QUrl url = server.url(hopTo.isEmpty() ? QStringLiteral("/plain") : QStringLiteral("/hop"));
        url.setHost(host);
        if (!hopTo.isEmpty()) {
            QUrl next = server.url(QStringLiteral("/plain"));
            next.setHost(hopTo);
            StubResponse hop = StubResponse::empty(302);
            hop.headers.append({"Location", next.toEncoded()});
            server.route("GET", "/hop", hop);
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);

        // Counted after the stub is set up, so that a thread the stub might make is not put down
        // to the request.
        const QStringList before = threads();
        if (status != 0) {
            const HttpAnswer answer = await(m_http->get(request));
            QCOMPARE(answer.status, status);
            if (status == 200)
                QCOMPARE(answer.body, QByteArray("plain"));
        } else {
            const HttpError error = awaitError<HttpError>(m_http->get(request));
            QCOMPARE(error.kind(), kind);
            if (kind == HttpError::Kind::refused)
                QCOMPARE(error.description(), QStringLiteral("Host %1 not found").arg(missingName));
        }
        const QStringList after = threads();
        // Fewer is fine too: an idle thread left by something earlier may expire during the
        // request.
        QVERIFY2(after.size() <= before.size(),
                 qPrintable(QStringLiteral("before: %1\nafter: %2").arg(before.join(u','), after.join(u','))));
    }

    // Lookups that do not end (a resolver that never answers) hold the
    // request no longer than its own limit, and the next request goes
    // through once a lookup thread is free again.
    void aLookupThatDoesNotEndIsGivenUpOnInTime()
    {
        StubHttpServer server;
        server.route("GET", "/plain", StubResponse::text("plain"));
        QUrl url = server.url(QStringLiteral("/plain"));
        url.setHost(QStringLiteral("localhost"));
        // The jobs share ownership of both semaphores, because a failed check can leave this
        // method while they are still blocked on them.
        auto stuck = std::make_shared<QSemaphore>();
        auto holding = std::make_shared<QSemaphore>();
        for (int k = 0; k < HostLookup::threadCount; ++k) {
            HostLookup::threads().start([stuck, holding] {
                holding->release();
                stuck->acquire();
            });
        }
        // Each job releases holding once it runs, so getting threadCount of them proves that every
        // lookup thread is taken before the request starts.
        QVERIFY(holding->tryAcquire(HostLookup::threadCount, waitLimitMs));
        HttpOptions options;
        // No lookup can begin while the jobs sit on the threads, so this limit is what has to end
        // the request.
        options.timeoutMs = 200;
        const HttpError error = awaitError<HttpError>(m_http->get(QNetworkRequest(url), options));
        QCOMPARE(error.kind(), HttpError::Kind::timedOut);
        QCOMPARE(error.description(), QStringLiteral("The request timed out."));

        // One release for each job. Without it the threads would stay blocked, and the lookup for
        // the request below could not run.
        stuck->release(HostLookup::threadCount);
        QCOMPARE(await(m_http->get(QNetworkRequest(url))).body, QByteArray("plain"));
    }

    // With no room for one of them, the start says so, and returns.
    void aThreadTheSystemWillNotMakeIsKnown_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("rules"); // the user's logging rules
        QTest::addColumn<bool>("made");
        // The rows raise the room step by step: none, the lookups alone, one thread more, and then
        // 16, the only row in which the start must succeed.
        QTest::newRow("no room") << 0 << "" << false;
        QTest::newRow("room for the lookups only") << HostLookup::threadCount << "" << false;
        // The same room with messages off must give the same answer, so the result may not hang on
        // a log message getting through.
        QTest::newRow("room for the lookups only, every message off") << HostLookup::threadCount << "*=false" << false;
        QTest::newRow("no room for the proxy settings' thread") << HostLookup::threadCount + 1 << "" << false;
        QTest::newRow("no room for the proxy settings' thread, criticals off")
            << HostLookup::threadCount + 1 << "default.critical=false" << false;
        QTest::newRow("room for all") << 16 << "*=false" << true;
    }
    void aThreadTheSystemWillNotMakeIsKnown()
    {
        QFETCH(int, room);
        QFETCH(QString, rules);
        QFETCH(bool, made);
        if (::geteuid() != 0)
            QSKIP("Only root starts a child as nobody with a limit of its own");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Qt reads these rules from the environment of the process that logs, so they have to be
        // set before the child starts.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("makeAtTheLimit"), QString::number(room)});
        QVERIFY(child.waitForFinished(4 * waitLimitMs));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        // Standard error is added only to explain a failure; the answer is looked for in standard
        // output alone.
        const QString described = said + QString::fromUtf8(child.readAllStandardError());
        // This has to come before the check for exit code 0, which would turn the skip into a
        // failure.
        if (child.exitCode() == 3)
            QSKIP("This kernel makes no user namespace for nobody");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(described));
        // Both sides print the bool as a number, so a row that expects false looks for the line
        // "made 0".
        QVERIFY2(said.contains(QStringLiteral("made %1\n").arg(int(made))), qPrintable(described));
    }

    // The measure sees what it is for: Qt's own road looks a name up on a
    // thread it makes then.
    void qtsOwnLookupMakesAThread()
    {
        QNetworkAccessManager manager;
        // A request by address needs no lookup but lets the manager make the threads it works
        // with, so that they are already in the count taken next.
        std::unique_ptr<QNetworkReply> first(manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:0/")))));
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), waitLimitMs);
        const QStringList before = threads();
        std::unique_ptr<QNetworkReply> byName(
            manager.get(QNetworkRequest(QUrl(QStringLiteral("http://cardora-control.invalid/")))));
        QTRY_VERIFY_WITH_TIMEOUT(byName->isFinished(), waitLimitMs);
        // This error shows that a lookup took place and failed; with another one, the growth
        // checked below would prove nothing about lookups.
        QCOMPARE(byName->error(), QNetworkReply::HostNotFoundError);
        const QStringList after = threads();
        QVERIFY2(after.size() > before.size(),
                 qPrintable(QStringLiteral("before: %1\nafter: %2").arg(before.join(u','), after.join(u','))));
    }
};

CARDORA_TEST(HostLookupTest)
#include "HostLookupTest.moc"
