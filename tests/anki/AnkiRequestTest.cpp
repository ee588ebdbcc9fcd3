/*
 * Tests sendRequest from both sides: how parameters become JSON, how replies are decoded, and
 * which kind of failure each bad endpoint, status, body or timeout leads to. Most tests queue a
 * reply on a local stub or let it answer by itself, then look at the recorded request or the
 * result. Where several kinds of failure are possible, outcomeOf turns the finished task into a
 * plain kind and text that can be compared with a table row. Request counts show that a failed
 * call is not repeated, or that it sent nothing.
 */
#include "AsyncWait.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"

#include "anki/AnkiConnectService.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <limits>

using namespace cardora;
using namespace cardora::test;

namespace {
// What a call ended with: a value, or the kind of error and its text.
struct Outcome {
    QString kind; // "value", "api", "connection", "notRunning", "invalid", "decoding", "transport"
    // For a value this is filled only when the result is a qint64; for an error it holds the
    // description.
    QString text;
};

// Awaits the task, which is moved in because it is consumed here, and maps what it throws to an
// Outcome. Handlers are tried from top to bottom, so PlatformError takes what the two Anki error
// types above it did not match. An exception of another type passes through to the test.
template <typename T>
Outcome outcomeOf(QCoro::Task<T> task)
{
    try {
        const T value = await(std::move(task));
        // The branch is chosen at compile time, so result types that QString::number does not
        // accept, such as QStringList, still compile.
        if constexpr (std::is_same_v<T, qint64>)
            return {"value", QString::number(value)};
        else
            return {"value", {}};
    } catch (const AnkiConnectError& error) {
        // The enum's number is the index, so these names must follow the order of
        // AnkiConnectError::Kind, and a new kind needs its own entry here.
        static const char* names[] = {"api", "connection", "notRunning", "invalid"};
        return {names[int(error.kind())], error.description()};
    } catch (const AnkiDecodingError& error) {
        return {"decoding", error.description()};
    } catch (const PlatformError& error) {
        return {"transport", error.description()};
    }
}
} // namespace

class AnkiRequestTest : public QObject {
    Q_OBJECT

private slots:
    void requestWithoutParamsHasOnlyActionAndVersion()
    {
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        QCOMPARE(await(service.sendRequest<qint64>("version")), qint64(6));

        const StubRequest request = anki.server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        const QJsonObject body = request.json();
        // The whole body is compared, so even an empty "params" object would fail the test.
        QCOMPARE(body, (QJsonObject{{"action", "version"}, {"version", 6}}));
    }

    void parameterValuesEncodeByKind_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("bool stays a boolean") << QVariant(true) << QJsonValue(true);
        // JSON keeps booleans and numbers apart, so a false sent as 0 would not equal the expected
        // value.
        QTest::newRow("false is not 0") << QVariant(false) << QJsonValue(false);
        QTest::newRow("int") << QVariant(42) << QJsonValue(42);
        QTest::newRow("64-bit id exact") << QVariant(qint64(1700000000000123)) << QJsonValue(qint64(1700000000000123));
        QTest::newRow("double") << QVariant(0.25) << QJsonValue(0.25);
        QTest::newRow("string") << QVariant("deck:\"x\"") << QJsonValue("deck:\"x\"");
        QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << QJsonValue(QJsonArray{"a", "b"});
        // QVariant has no constructor for this list type, so fromValue wraps it. The encoder
        // therefore meets a typed list here, not a QVariantList, and the typed map below is the
        // matching case for objects.
        QTest::newRow("list of ids") << QVariant::fromValue(QList<qint64>{1, 2})
                                     << QJsonValue(QJsonArray{qint64(1), qint64(2)});
        QTest::newRow("typed map") << QVariant::fromValue(QMap<QString, QString>{{"Front", "f"}})
                                   << QJsonValue(QJsonObject{{"Front", "f"}});
        // Encoding has to work at every depth: the boolean sits three maps down, and the list
        // mixes a string, a number and a boolean.
        QTest::newRow("nested maps and lists")
            << QVariant(QVariantMap{{"note", QVariantMap{{"options", QVariantMap{{"allowDuplicate", false}}},
                                                         {"tags", QVariantList{"t", 1, true}}}}})
            << QJsonValue(QJsonObject{{"note", QJsonObject{{"options", QJsonObject{{"allowDuplicate", false}}},
                                                           {"tags", QJsonArray{"t", 1, true}}}}});
    }

    void parameterValuesEncodeByKind()
    {
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, expected);
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        // The stub refuses the made-up action; the body is what counts here.
        awaitError<AnkiConnectError>(service.sendRequest<qint64>("probe", AnkiParams{{"value", value}}));
        // Reading the value back from the recorded request checks what was really sent, including
        // its JSON type.
        const QJsonObject body = anki.requests("probe").first();
        QCOMPARE(body.value("params").toObject().value("value"), expected);
    }

    void unsupportedValueFailsBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("date") << QVariant(QDateTime::currentDateTimeUtc());
        QTest::newRow("bytes") << QVariant(QByteArray("raw"));
        // JSON has no notation for NaN, so it is refused although it is a double.
        QTest::newRow("nan") << QVariant(std::nan(""));
        // The first element is fine and the second is not. A single bad element, even inside a
        // list, refuses the whole request.
        QTest::newRow("inside a list") << QVariant(QVariantList{"ok", QVariant(QUrl("https://x"))});
        QTest::newRow("null") << QVariant();
    }

    void unsupportedValueFailsBeforeAnythingIsSent()
    {
        QFETCH(QVariant, value);
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        // A valid parameter sits beside the bad one, to show that the bad one is neither dropped
        // nor sent as null. The error is the same kind and text as for a reply with no result and
        // no error, so only the request count of 0 tells that nothing went out.
        const auto error = awaitError<AnkiConnectError>(
            service.sendRequest<qint64>("addNote", AnkiParams{{"fine", 1}, {"bad", value}}));
        QCOMPARE(error.kind(), AnkiConnectError::Kind::InvalidResponse);
        QCOMPARE(error.description(), QString("Received invalid response from AnkiConnect."));
        QCOMPARE(anki.server().requestCount(), 0);
    }

    void repliesAreReadErrorFirst_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("result") << QByteArray(R"({"result": 6, "error": null})") << "value" << "6";
        QTest::newRow("extra keys ignored") << QByteArray(R"({"result": 7, "error": null, "x": [1]})") << "value"
                                            << "7";
        QTest::newRow("error only") << QByteArray(R"({"result": null, "error": "deck was not found: X"})") << "api"
                                    << "AnkiConnect error: deck was not found: X";
        // A reply with both keys filled counts as a failure; the result 6 must not reach the
        // caller.
        QTest::newRow("error wins over result") << QByteArray(R"({"result": 6, "error": "boom"})") << "api"
                                                << "AnkiConnect error: boom";
        QTest::newRow("both null") << QByteArray(R"({"result": null, "error": null})") << "invalid"
                                   << "Received invalid response from AnkiConnect.";
        QTest::newRow("both absent") << QByteArray("{}") << "invalid"
                                     << "Received invalid response from AnkiConnect.";
        // Numbers are read strictly: the string "6" is not converted, and 6.5 in the next row is
        // not rounded or cut to 6.
        QTest::newRow("string for a number") << QByteArray(R"({"result": "6", "error": null})") << "decoding" << "";
        QTest::newRow("fraction for a number") << QByteArray(R"({"result": 6.5, "error": null})") << "decoding"
                                               << "";
        // A usable result does not rescue a reply whose error has the wrong type.
        QTest::newRow("error not a string") << QByteArray(R"({"result": 6, "error": 3})") << "decoding" << "";
        QTest::newRow("not JSON") << QByteArray("<html>hi</html>") << "decoding" << "";
        QTest::newRow("JSON array") << QByteArray("[6]") << "decoding" << "";
    }

    void repliesAreReadErrorFirst()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        StubAnkiConnect anki;
        anki.server().enqueue("POST", "/", StubResponse::text(body, 200, "application/json"));
        AnkiConnectService service(anki.url());
        const Outcome outcome = outcomeOf(service.sendRequest<qint64>("version"));
        QCOMPARE(outcome.kind, kind);
        // An empty text in a row means that only the kind is checked, as the decoding rows do.
        if (!text.isEmpty())
            QCOMPARE(outcome.text, text);
        QCOMPARE(anki.server().requestCount(), 1);
    }

    void statusOtherThan200MeansAnkiNotRunning_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
        // Even a success status other than 200 is refused, although its body would decode to 6.
        QTest::newRow("201") << 201;
        QTest::newRow("redirect") << 302;
    }

    void statusOtherThan200MeansAnkiNotRunning()
    {
        QFETCH(int, status);
        StubAnkiConnect anki;
        // The body is a valid answer in every row, so the status alone must cause the failure.
        StubResponse response = StubResponse::json(QJsonObject{{"result", 6}, {"error", QJsonValue::Null}}, status);
        // The header is sent with every status, but it matters for 302: following it would bring a
        // second request to the stub and raise the count above 1.
        response.headers.append({"Location", anki.url().toString().toUtf8() + "/elsewhere"});
        anki.server().enqueue("POST", "/", response);
        AnkiConnectService service(anki.url());
        const Outcome outcome = outcomeOf(service.sendRequest<qint64>("version"));
        QCOMPARE(outcome.kind, QString("notRunning"));
        QCOMPARE(outcome.text, QString("Anki is not running. Please start Anki and ensure AnkiConnect is installed."));
        QCOMPARE(anki.server().requestCount(), 1); // no retry, no redirect followed
    }

    void refusedConnectionPassesTheTransportErrorOn()
    {
        QUrl url;
        {
            // The inner block destroys the server at its end, so the address is well formed but
            // nothing listens there any more.
            StubHttpServer gone;
            url = gone.url();
        }
        AnkiConnectService service(url);
        const Outcome outcome = outcomeOf(service.sendRequest<qint64>("version"));
        QCOMPARE(outcome.kind, QString("transport"));
        // The transport's own text is passed on, not replaced by the fixed "Anki is not running"
        // message that a wrong status gives.
        QVERIFY2(outcome.text.contains("refused", Qt::CaseInsensitive), qPrintable(outcome.text));
    }

    void timeOutPassesTheTransportErrorOn_data()
    {
        QTest::addColumn<StubResponse>("answer");
        StubResponse never;
        never.hang = true;
        QTest::newRow("no answer") << never;
        // A byte every 50 ms never trips the idle limit; the whole exchange's limit ends it.
        StubResponse trickling = StubResponse::json(QJsonObject{{"result", 6}, {"error", QJsonValue::Null}});
        trickling.trickleMs = 50;
        QTest::newRow("an answer trickling in") << trickling;
    }
    void timeOutPassesTheTransportErrorOn()
    {
        QFETCH(StubResponse, answer);
        StubAnkiConnect anki;
        anki.server().enqueue("POST", "/", answer);
        AnkiConnectService service(anki.url());
        // The limits are in milliseconds and each ends one row. The silent reply trips the 200 ms
        // limit. The trickling one sends a byte every 50 ms and so stays under it, but even in
        // compact form its body has 25 bytes, which takes over a second and passes the 600 ms
        // limit.
        service.setTransferTimeout(200);
        service.setExchangeTimeout(600);
        QCOMPARE(outcomeOf(service.sendRequest<qint64>("version")).kind, QString("transport"));
        QCOMPARE(anki.server().requestCount(), 1);
    }

    void unusableEndpointIsConnectionFailed_data()
    {
        // These addresses have no scheme, a scheme other than http, or broken syntax. They give
        // the "connection" kind, whereas a well-formed address that refuses the connection gives
        // "transport".
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("relative") << QUrl("localhost");
        QTest::newRow("not http") << QUrl("ftp://127.0.0.1:8765");
        QTest::newRow("invalid") << QUrl("http://[::1");
    }

    void unusableEndpointIsConnectionFailed()
    {
        QFETCH(QUrl, url);
        AnkiConnectService service(url);
        const Outcome outcome = outcomeOf(service.sendRequest<qint64>("version"));
        QCOMPARE(outcome.kind, QString("connection"));
        QCOMPARE(outcome.text, QString("Failed to connect to AnkiConnect. Make sure Anki is running."));
    }

    void requestsRunSideBySideAndOutliveTheirService()
    {
        StubAnkiConnect anki;
        auto service = std::make_unique<AnkiConnectService>(anki.url());
        auto first = service->sendRequest<qint64>("version");
        auto second = service->sendRequest<QStringList>("deckNames");
        // Both tasks are still unawaited when the service is destroyed, so they must not depend on
        // it being alive. They are then awaited in the reverse of their starting order, which
        // shows that neither result waits on the other being collected.
        service.reset();
        QCOMPARE(await(std::move(second)), QStringList{"Default"});
        QCOMPARE(await(std::move(first)), qint64(6));
    }
};

CARDORA_TEST(AnkiRequestTest)
#include "AnkiRequestTest.moc"
