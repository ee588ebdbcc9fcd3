/*
 * Makes AnkiConnectService fail in different ways against a stub server and checks what reaches
 * the caller. For a failed save, each row prepares one situation, adds a basic note and compares
 * the status text that saveFailureStatus makes of the thrown error. A separate test sends an
 * oversized reply and looks at the HttpError itself.
 */
#include "AsyncWait.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"

#include "anki/AnkiConnectService.h"
#include "platform/HttpClient.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// The error a save meets, caught as the card editor catches it.
QString statusAfterFailedSave(const AnkiConnectService& client)
{
    // await rethrows the task's error here. Catching by reference keeps its real type, which
    // saveFailureStatus needs to tell the kinds apart.
    try {
        await(client.addBasicNote(QStringLiteral("front"), QStringLiteral("back"), QStringLiteral("Default")));
    } catch (const std::exception& error) {
        return saveFailureStatus(error);
    }
    // Reached when nothing was thrown, so a row whose failure did not happen shows "saved" and
    // fails the comparison.
    return QStringLiteral("saved");
}
} // namespace

class AnkiFailureKindsTest : public QObject {
    Q_OBJECT
private slots:
    // The editor's status line after a failed save is chosen by the error's
    // kind: "Anki is not running" only when Anki could not be reached.
    void aFailedSaveIsShownByItsKind_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Anki closed") << "refused" << "❌ Anki is not running";
        QTest::newRow("no usable address") << "address" << "❌ Anki is not running";
        QTest::newRow("HTTP 500") << "500"
                                  << "❌ Anki is not running. Please start Anki and ensure AnkiConnect is installed.";
        QTest::newRow("the add-on refuses") << "refusal" << "❌ AnkiConnect error: cannot create note because it is a duplicate";
        QTest::newRow("no answer in time") << "silent" << "❌ The request timed out.";
    }
    void aFailedSaveIsShownByItsKind()
    {
        QFETCH(QString, situation);
        QFETCH(QString, shown);
        StubAnkiConnect anki;
        // Read while the stub still listens, so the "refused" row aims at the port that is closed
        // just afterwards.
        QUrl url = anki.url();
        if (situation == "refused") {
            anki.server().stopListening();
        } else if (situation == "address") {
            // The scheme is what makes this address unusable, and the stub plays no part in the
            // row.
            url = QUrl(QStringLiteral("ftp://127.0.0.1:8765"));
        } else if (situation == "500") {
            anki.server().enqueue("POST", "/", StubResponse::text("Internal Server Error", 500));
        } else if (situation == "refusal") {
            anki.server().enqueue("POST", "/", StubResponse::json(QJsonObject{
                {"result", QJsonValue()}, {"error", "cannot create note because it is a duplicate"}}));
        } else if (situation == "silent") {
            StubResponse held = StubResponse::json(QJsonObject{{"result", 1}, {"error", QJsonValue()}});
            // A held reply stays back until it is released, so the client's own timeout has to end
            // the request.
            held.held = true;
            anki.server().enqueue("POST", "/", held);
        }
        AnkiConnectService client(url);
        // The short timeout is set for this row alone. In the others a slow machine could
        // otherwise turn the expected failure into a timeout.
        if (situation == "silent")
            client.setTransferTimeout(50);
        QCOMPARE(statusAfterFailedSave(client), shown);
        // Comes after the comparison, since releasing earlier could let the save succeed. Rows
        // that held nothing have nothing to release.
        anki.server().releaseAllHeld();
    }

    // A reply no real one approaches fails clearly instead of filling the
    // memory.
    void aReplyOverTheCapFails()
    {
        StubAnkiConnect anki;
        // One byte over the limit is the smallest reply that must fail: 16777216 + 1 = 16777217
        // bytes.
        anki.server().enqueue("POST", "/", StubResponse::text(QByteArray(HttpOptions::defaultMaxBytes + 1, ' ')));
        AnkiConnectService client(anki.url());
        const HttpError error = awaitError<HttpError>(client.sendRequest<qint64>(QStringLiteral("version")));
        QCOMPARE(error.kind(), HttpError::Kind::tooLarge);
        QCOMPARE(error.description(), QStringLiteral("The answer is larger than 16777216 bytes"));
    }
};

CARDORA_TEST(AnkiFailureKindsTest)
#include "AnkiFailureKindsTest.moc"
