// Pictures dragged onto a vocabulary card's image field of the running
// editor, then saved: what Anki receives is a picture a card viewer built on
// a browser engine can draw under the card's ".jpg" name. And a picture
// another program's drag fails to give at first is not fetched again and
// decoded in cardora itself.
#include "Desktop.h"
#include "E2eTestCase.h"
#include "EncodedImages.h"
#include "LangCardoraSession.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "model/PreferencesManager.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

const QStringList imageField{QStringLiteral("Image (Back)"), QStringLiteral("Image")};

StubResponse completion(const QString& content)
{
    return StubResponse::json(
        QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}});
}

} // namespace

class CardPictureE2eTest : public E2eTestCase {
    Q_OBJECT
private:
    std::unique_ptr<LangCardoraSession> m_session;
    QTemporaryDir m_folder;
    QString m_word; // what the AI makes of the word selected

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    // The hot key over the word: the editor shows the AI's card.
    bool showCardFor(const QString& word)
    {
        m_word = word;
        if (!m_session->showEditorFor(word))
            return false;
        return QTest::qWaitFor([&] { return m_session->shows(QStringLiteral("meaning of ") + word); }, waitLimitMs);
    }

private slots:
    void initTestCase()
    {
        requireDesktopAndProgram();
        m_session = std::make_unique<LangCardoraSession>();
        CardoraSandbox& sandbox = m_session->sandbox;
        const QString deck = QStringLiteral("Deutsch");
        sandbox.anki.addDeck(deck);
        DeckConfiguration german(deck);
        german.targetLanguage = QStringLiteral("de");
        m_session->saveDeckConfiguration(german);
        sandbox.writePreferences(CardoraSandbox::cardPreferences(deck, QStringLiteral("Vocabulary"), true).toJson());
        sandbox.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));
        sandbox.backend.setFunctionHandler([this](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
            if (request.json().value(QStringLiteral("requestType")).toString() == QLatin1String("lang_card"))
                return completion(QStringLiteral("BASE: %1\nIPA: x\nTRANSLATION: meaning of %1").arg(m_word));
            return StubResponse::json(QJsonObject{{"error", "No pronunciation found"}}, 404);
        });
        QVERIFY2(m_session->start(), qPrintable(m_session->failure()));
    }
    void cleanupTestCase() { m_session.reset(); }

    // A TIFF or a drawing is stored as a PNG, upright; a JPEG as it is.
    void aSavedCardGetsAPictureItCanShow_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asItIs");
        const QSize size(120, 90);
        QTest::newRow("TIFF") << "Brot" << "brot.tif" << encoded(darkAboveLight(size), "TIFF") << false;
        QTest::newRow("TIFF turned by its tag") << "Tisch" << "tisch.tif" << darkAboveLightTurnedTiff(size) << false;
        QTest::newRow("SVG") << "Haus" << "haus.svg" << darkAboveLightDrawing(size) << false;
        QTest::newRow("JPEG") << "Baum" << "baum.jpg" << encoded(darkAboveLight(size), "JPEG") << true;
    }
    void aSavedCardGetsAPictureItCanShow()
    {
        QFETCH(QString, word);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asItIs);
        CardoraProcess& cardora = m_session->cardora();
        StubAnkiConnect& anki = m_session->sandbox.anki;
        const qsizetype notes = anki.addedNotes().size();
        QVERIFY2(showCardFor(word), qPrintable(m_session->failure() + u'\n' + cardora.lines().join(u'\n')));
        const qsizetype seen = cardora.lines().size();
        QVERIFY2(m_session->dragPictureOntoField(writeFile(file, bytes), imageField), qPrintable(m_session->failure()));
        QTRY_VERIFY2_WITH_TIMEOUT(cardora.lines().mid(seen).join(u'\n').contains(QStringLiteral("✅ Loaded local image")),
                                  qPrintable(cardora.lines().mid(seen).join(u'\n')), waitLimitMs);
        QVERIFY2(m_session->waitForEditorFocus(), qPrintable(m_session->failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_COMPARE_WITH_TIMEOUT(anki.addedNotes().size(), notes + 1, waitLimitMs);

        // Under the name a card's picture always has.
        const QString name = QStringLiteral("de_%1_image.jpg").arg(word);
        QVERIFY2(anki.storedMediaNames().contains(name), qPrintable(anki.storedMediaNames().join(u' ')));
        QCOMPARE(anki.addedNotes().last().fields.value(QStringLiteral("Back")),
                 QStringLiteral("<img src=\"%1\">").arg(name));
        const QByteArray stored = anki.storedMedia(name);
        if (asItIs) {
            QCOMPARE(stored, bytes);
        } else {
            QVERIFY(stored.startsWith("\x89PNG\r\n\x1a\n"));
            const QImage shown = QImage::fromData(stored, "PNG");
            QCOMPARE(shown.size(), QSize(120, 90));
            QCOMPARE(qGray(shown.pixel(60, 20)), 0);
            QCOMPARE(qGray(shown.pixel(60, 70)), 255);
        }
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
    }

    // A program whose drag answers nothing at first (a slow viewer past its
    // time-out): the drop takes no picture, and cardora does not ask again
    // for the bytes to decode them itself.
    void aDragThatAnswersNothingAtFirstIsNotDecodedHere()
    {
        CardoraProcess& cardora = m_session->cardora();
        QVERIFY2(showCardFor(QStringLiteral("Stuhl")), qPrintable(m_session->failure()));
        const qsizetype seen = cardora.lines().size();
        const QString file = writeFile(QStringLiteral("stuhl.png"), encoded(darkAboveLight(QSize(120, 90)), "PNG"));
        // Refused, so the drag ends as not taken.
        m_session->dragPictureOntoField(file, imageField, QStringLiteral("late picture"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            cardora.lines().mid(seen).contains(QStringLiteral("⚠️ Could not extract image or URL from drop")),
            qPrintable(cardora.lines().mid(seen).join(u'\n')), waitLimitMs);
        QCOMPARE(m_session->pictureSourceLines().filter(QStringLiteral("picture asked for")).size(), 1);
        QVERIFY(!cardora.lines().mid(seen).join(u'\n').contains(QStringLiteral("Extracted image data")));
        desktop::pressKeys(QStringLiteral("Escape"));
    }
};

CARDORA_TEST(CardPictureE2eTest)
#include "CardPictureE2eTest.moc"
