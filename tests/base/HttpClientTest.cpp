/*
 * Checks what a caller of HttpClient gets: an answer whatever the HTTP status, or an HttpError
 * whose kind says why there is none. Most methods route a StubHttpServer first, send a request to
 * it, and take the outcome with await where an answer is due and with awaitError where a failure
 * is. A held response is kept back by the stub, which gives the limits and the client's end a
 * waiting request to act on.
 */
#include "AsyncWait.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/HttpClient.h"

#include <QNetworkRequest>
#include <QTest>

#include <memory>

using namespace cardora;
using namespace cardora::test;

Q_DECLARE_METATYPE(cardora::HttpError::Kind)

namespace {
QNetworkRequest requestFor(const QUrl& url)
{
    return QNetworkRequest(url);
}
} // namespace

class HttpClientTest : public QObject {
    Q_OBJECT
private slots:
    void anyStatusIsAnAnswer()
    {
        StubHttpServer server;
        server.route("GET", "/x", StubResponse::text("broken", 500));
        HttpClient http;
        const HttpAnswer answer = await(http.get(requestFor(server.url("/x"))));
        QCOMPARE(answer.status, 500);
        QCOMPARE(answer.body, QByteArray("broken"));
    }

    // Each way an exchange can fail has its own kind; callers choose their
    // words by it, never by the text.
    void failuresHaveAKind_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<HttpError::Kind>("kind");
        QTest::newRow("nothing listens") << "refused" << HttpError::Kind::refused;
        QTest::newRow("no byte moves") << "idle" << HttpError::Kind::timedOut;
        QTest::newRow("the whole exchange takes too long") << "total" << HttpError::Kind::timedOut;
        QTest::newRow("announced larger than the cap") << "large" << HttpError::Kind::tooLarge;
        QTest::newRow("not on the web") << "file" << HttpError::Kind::notAllowed;
    }
    void failuresHaveAKind()
    {
        QFETCH(QString, situation);
        QFETCH(HttpError::Kind, kind);
        StubHttpServer server;
        HttpClient http;
        HttpOptions options;
        // Taken while the server still listens, because the refused case closes it and then needs
        // the address it had.
        QUrl url = server.url("/x");
        StubResponse held = StubResponse::text("late");
        held.held = true;
        if (situation == "refused") {
            server.stopListening();
        } else if (situation == "idle") {
            server.route("GET", "/x", held);
            options.timeoutMs = 50;
        } else if (situation == "total") {
            server.route("GET", "/x", held);
            // The idle limit keeps its default here, so the 50 ms for the whole exchange are what
            // has to end it.
            options.totalTimeoutMs = 50;
        } else if (situation == "large") {
            server.route("GET", "/x", StubResponse::text(QByteArray(2048, 'x')));
            // The body is 2048 bytes, twice the cap. The description checked below names the cap,
            // not the size of the body.
            options.maxBytes = 1024;
        } else if (situation == "file") {
            // The server plays no part in this case: the request has to fail because of its
            // scheme, even where the file exists and could be read.
            url = QUrl("file:///etc/passwd");
        }
        const HttpError error = awaitError<HttpError>(http.get(requestFor(url), options));
        QCOMPARE(error.kind(), kind);
        QVERIFY(!error.description().isEmpty());
        if (kind == HttpError::Kind::timedOut)
            QCOMPARE(error.description(), QStringLiteral("The request timed out."));
        if (kind == HttpError::Kind::tooLarge)
            QCOMPARE(error.description(), QStringLiteral("The answer is larger than 1024 bytes"));
        server.releaseAllHeld();
    }

    // The default cap: a reply that no real one approaches fails before it
    // fills the memory.
    void everyReplyIsCappedAtSixteenMebibytesByDefault()
    {
        StubHttpServer server;
        // One byte over the default is the smallest body that must fail, so a cap that is off by
        // one shows here.
        server.route("GET", "/huge", StubResponse::text(QByteArray(HttpOptions::defaultMaxBytes + 1, 'x')));
        server.route("GET", "/fits", StubResponse::text(QByteArray(1024, 'x')));
        HttpClient http;
        QCOMPARE(awaitError<HttpError>(http.get(requestFor(server.url("/huge")))).kind(), HttpError::Kind::tooLarge);
        // The same client is used again, so a reply that was too large must not spoil the next
        // request.
        QCOMPARE(await(http.get(requestFor(server.url("/fits")))).body.size(), 1024);
    }

    // A client that goes while a request waits ends that request: the caller
    // resumes with an error instead of waiting for good.
    void aClientThatGoesEndsItsWaitingRequests()
    {
        StubHttpServer server;
        StubResponse held = StubResponse::text("late");
        held.held = true;
        server.route("GET", "/x", held);
        auto http = std::make_unique<HttpClient>();
        QCoro::Task<HttpAnswer> waiting = http->get(requestFor(server.url("/x")));
        // The request has to have reached the stub before the client goes; otherwise the test
        // could end one that was never sent.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, waitLimitMs);
        http.reset();
        // The end of the client is reported as timedOut, so a caller cannot tell it from a limit
        // by the kind alone. The task is moved because a QCoro task cannot be copied.
        QCOMPARE(awaitError<HttpError>(std::move(waiting)).kind(), HttpError::Kind::timedOut);
        server.releaseAllHeld();
    }

    void theFirstClientIsTheProcesssOne()
    {
        HttpClient& first = HttpClient::process();
        HttpClient another;
        // A client made later must not take the place of the process's one, so the address has to
        // stay the same.
        QCOMPARE(&HttpClient::process(), &first);
    }
};

CARDORA_TEST(HttpClientTest)
#include "HttpClientTest.moc"
