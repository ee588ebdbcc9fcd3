/*
 * Runs the analytics client against a local stub server and checks the JSON that reaches
 * /capture/, who each event is attributed to, and what happens when the client is off or the host
 * is down. Sending is asynchronous, so the tests first check the state right after a call and then
 * wait with QTRY macros, which run the event loop until the requests arrive or the wait limit
 * passes. Each test has its own server and client, so request counts start from zero.
 */
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/AnalyticsClient.h"
#include "base/Json.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without the ending.
class AnalyticsClientTest : public QObject {
    Q_OBJECT

private slots:
    // Both spellings of the host must lead to the same /capture/ path, so a trailing slash must
    // not end up doubled.
    void capturePostsOneJsonEvent_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("bare host") << "";
        QTest::newRow("trailing slash") << "/";
    }

    void capturePostsOneJsonEvent()
    {
        QFETCH(QString, suffix);
        StubHttpServer server;
        server.route("POST", "/capture/", StubResponse::json(QJsonObject{{"status", 1}}));
        AnalyticsClient client(QStringLiteral("phc_key"), server.url().toString() + suffix);
        QVERIFY(client.isEnabled());

        // The properties mix a string, a large integer, a boolean and a small fraction, to show
        // that each kind survives the trip through JSON.
        const QJsonObject properties{{"request_type", "flashcard"}, {"response_time_ms", qint64(1234567890123)},
                                     {"success", true}, {"estimated_cost_usd", 0.000225}};
        client.capture(QStringLiteral("ai_request_completed"), properties);
        // The call returns before the event has even left: nobody waits for the network.
        QCOMPARE(server.requestCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/capture/"), 1, waitLimitMs);

        const StubRequest request = server.requests().constFirst();
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        const QJsonObject body = request.json();
        // QJsonObject sorts its keys, so the expected list is alphabetical. Comparing the whole
        // list also fails on an extra field.
        QCOMPARE(body.keys(), (QStringList{"api_key", "distinct_id", "event", "properties", "timestamp"}));
        QCOMPARE(body.value("api_key").toString(), QStringLiteral("phc_key"));
        QCOMPARE(body.value("event").toString(), QStringLiteral("ai_request_completed"));
        QCOMPARE(body.value("distinct_id").toString(), client.distinctId());
        QCOMPARE(body.value("properties").toObject(), properties);
        // Read as 64 bits because the value is beyond the 32-bit limit of 2147483647.
        QCOMPARE(json::int64(body.value("properties").toObject().value("response_time_ms")), qint64(1234567890123));
        const auto timestamp = json::parseIsoDate(body.value("timestamp").toString());
        // A timestamp that does not parse fails before it is dereferenced; one that does may be up
        // to 59 whole seconds off in either direction.
        QVERIFY(timestamp && qAbs(timestamp->secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    // Follows one client through three identities: the anonymous id it starts with, the id given
    // to identify(), and a fresh one after reset().
    void identifyAndReset()
    {
        StubHttpServer server;
        server.route("POST", "/capture/", StubResponse::json(QJsonObject{{"status", 1}}));
        AnalyticsClient client(QStringLiteral("phc_key"), server.url().toString());
        const QString anonymous = client.distinctId();
        QVERIFY(json::parseUuid(anonymous));

        client.identify(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), QJsonObject{{"email", "ada@example.com"}});
        client.capture(QStringLiteral("after"));
        client.reset();
        client.capture(QStringLiteral("reset"));
        // Three, because identify() posts an event of its own besides the two captures.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/capture/"), 3, waitLimitMs);

        // Keyed by event name, so the checks don't depend on the order of arrival. This works
        // because the three names differ.
        QHash<QString, QJsonObject> byEvent;
        for (const auto& request : server.requests())
            byEvent.insert(request.json().value("event").toString(), request.json());
        const QJsonObject identify = byEvent.value("$identify");
        QCOMPARE(identify.value("distinct_id").toString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        QCOMPARE(identify.value("properties").toObject().value("$set").toObject(), (QJsonObject{{"email", "ada@example.com"}}));
        // The identify event carries the new id as distinct_id and the earlier anonymous one
        // beside it, which links the two.
        QCOMPARE(identify.value("properties").toObject().value("$anon_distinct_id").toString(), anonymous);
        QCOMPARE(byEvent.value("after").value("distinct_id").toString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        const QString afterReset = byEvent.value("reset").value("distinct_id").toString();
        // Going back to the first anonymous id would be wrong too: it was already linked to the
        // user by identify().
        QVERIFY(afterReset != anonymous && afterReset != QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    }

    // A key or a host alone is not enough, and a key of nothing but spaces counts as none.
    void offWithoutKeyOrHost_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("withHost");
        QTest::newRow("no key") << "" << true;
        QTest::newRow("blank key") << "  " << true;
        QTest::newRow("no host") << "phc_key" << false;
    }

    void offWithoutKeyOrHost()
    {
        QFETCH(QString, key);
        QFETCH(bool, withHost);
        StubHttpServer server;
        server.route("POST", "/capture/", StubResponse::json(QJsonObject{{"status", 1}}));
        AnalyticsClient client(key, withHost ? server.url().toString() : QString());
        QVERIFY(!client.isEnabled());
        client.identify(QStringLiteral("someone"), QJsonObject{{"email", "a@b.c"}});
        client.capture(QStringLiteral("event"));
        // Checked before the event loop runs again, so zero means the calls queued nothing, not
        // that the events have already left.
        QCOMPARE(client.pendingCount(), 0);
        // Barrier: an event sent afterwards by an enabled client arrives alone.
        AnalyticsClient enabled(QStringLiteral("phc_key"), server.url().toString());
        enabled.capture(QStringLiteral("barrier"));
        // Had the disabled client sent anything, the count could pass 1 or the first request could
        // carry another event name.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/capture/"), 1, waitLimitMs);
        QCOMPARE(server.requests().constFirst().json().value("event").toString(), QStringLiteral("barrier"));
    }

    // Failed deliveries must drain from the pending count and leave the client ready for more.
    void anUnreachableHostNeitherBlocksNorFails()
    {
        StubHttpServer server;
        server.stopListening();
        AnalyticsClient client(QStringLiteral("phc_key"), server.url().toString());
        // Each call returns with its event still on the way: nobody waits.
        for (int i = 0; i < 20; ++i)
            client.capture(QStringLiteral("event"), QJsonObject{{"n", i}});
        // The loop above never returns to the event loop, so no attempt can have finished and all
        // 20 are still counted.
        QCOMPARE(client.pendingCount(), 20);
        // The refused connections end quietly, without throwing or turning the client off.
        QTRY_COMPARE_WITH_TIMEOUT(client.pendingCount(), 0, waitLimitMs);
        QVERIFY(client.isEnabled());
        client.capture(QStringLiteral("later"));
        // A new event is accepted after the 20 failures, and it drains in the same way.
        QCOMPARE(client.pendingCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(client.pendingCount(), 0, waitLimitMs);
    }
};

// The test class is declared in a source file, so the moc output has to be included below it for
// Q_OBJECT to work.
CARDORA_TEST(AnalyticsClientTest)
#include "AnalyticsClientTest.moc"
