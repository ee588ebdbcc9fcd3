/*
 * Tries out the tools other tests lean on: the scripted HTTP server and the await helpers that run
 * a coroutine to its end from plain test code. The cases send real requests through one shared
 * QNetworkAccessManager to a server of their own, and post() turns the reply into an Answer. The
 * last case needs no server: it feeds await() tasks that throw or take too long.
 */
#include "AsyncWait.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace cardora::test;

namespace {
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// The url and body are taken by value because a coroutine keeps its parameters in its frame: a
// reference to a caller's temporary could dangle after the first suspension. The manager is only
// pointed to and must outlive the task.
QCoro::Task<Answer> post(QNetworkAccessManager* manager, QUrl url, QByteArray body, int timeoutMs = 0)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("apikey", "secret");
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager->post(request, body);
    co_await reply;
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // What is needed is copied out before deleteLater(), so the Answer does not depend on the
    // reply.
    answer.body = reply->readAll();
    answer.error = reply->error();
    reply->deleteLater();
    co_return answer;
}

QCoro::Task<int> fails()
{
    // The pause makes the task suspend first, so the exception is thrown on resumption from the
    // event loop and not during the call itself.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("boom");
}

// Runs until the timer fires, however long that is.
QCoro::Task<int> untilFired(QTimer* timer, bool* finished)
{
    co_await *timer;
    *finished = true;
    co_return 1;
}
} // namespace

class StubServerTest : public QObject {
    Q_OBJECT
    QNetworkAccessManager manager;

private slots:
    void recordsRequestsAndAnswersInScriptOrder()
    {
        StubHttpServer server;
        server.route("POST", "/x", StubResponse::json(QJsonObject{{"standing", true}}));
        // Queued after the standing route for the same path, yet it answers first, with 201; once
        // it is used up, the route answers with 200.
        server.enqueue("POST", "/x", StubResponse::json(QJsonObject{{"once", 1}}, 201));

        auto first = await(post(&manager, server.url("/x"), R"({"a":1})"));
        QCOMPARE(first.status, 201);
        QCOMPARE(QJsonDocument::fromJson(first.body).object().value("once").toInt(), 1);
        auto second = await(post(&manager, server.url("/x"), "{}"));
        QCOMPARE(second.status, 200);
        QVERIFY(QJsonDocument::fromJson(second.body).object().value("standing").toBool());

        QCOMPARE(server.requestCount("/x"), 2);
        const StubRequest recorded = server.requests().first();
        QCOMPARE(recorded.method, QByteArray("POST"));
        // Sent as "apikey" and looked up in capitals: header names match whatever their case.
        QCOMPARE(recorded.header("APIKEY"), QByteArray("secret"));
        QCOMPARE(recorded.json().value("a").toInt(), 1);
    }

    void handlerAndUnscriptedRequests()
    {
        StubHttpServer server;
        server.setHandler([](const StubRequest& request) -> std::optional<StubResponse> {
            if (request.path == "/echo")
                return StubResponse::text(request.body);
            // No value means the handler declines; the request then ends as unscripted, with
            // status 599.
            return std::nullopt;
        });
        QCOMPARE(await(post(&manager, server.url("/echo"), "hello")).body, QByteArray("hello"));
        const auto unscripted = await(post(&manager, server.url("/nobody"), "{}"));
        QCOMPARE(unscripted.status, 599);
        QVERIFY(unscripted.body.contains("unscripted"));
    }

    void heldAnswerRunsIntoClientTimeout()
    {
        StubHttpServer server;
        StubResponse hang;
        hang.hang = true;
        server.route("POST", "/slow", hang);
        // The 200 ms become the transfer timeout; when it runs out Qt aborts the reply and reports
        // it as cancelled.
        const auto answer = await(post(&manager, server.url("/slow"), "{}", 200));
        QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
    }

    void refusedConnectionAfterStop()
    {
        auto server = std::make_unique<StubHttpServer>();
        // Taken while the server lives, since the address is still needed after it is gone.
        const QUrl url = server->url("/x");
        server.reset();
        const auto answer = await(post(&manager, url, "{}"));
        QCOMPARE(answer.error, QNetworkReply::ConnectionRefusedError);
    }

    void awaitRethrowsAndHasAWatchdog()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(fails()));
        QTimer late;
        late.setSingleShot(true);
        late.start(std::chrono::hours(1));
        bool finished = false;
        // The hour on the timer is far beyond the 100 ms limit, so the watchdog has to end the
        // wait. The task still points to late and finished, both locals here, so it must reach its
        // end before this method returns.
        QVERIFY_THROWS_EXCEPTION(WatchdogTimeout, await(untilFired(&late, &finished), 100));
        // The abandoned task is kept alive and still runs to its end.
        late.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(finished, waitLimitMs);
        const auto error = awaitError<std::runtime_error>(fails());
        QCOMPARE(QString::fromUtf8(error.what()), QString("boom"));
    }
};

CARDORA_TEST(StubServerTest)
#include "StubServerTest.moc"
