// Words whose file names clean alike, each with its own recording, drafted
// and saved one after the other: each note cites, and each card plays, the
// word's own sound. Within one run and across a restart (a fresh cache and
// services over the same media folder, which survives).
#include "AsyncWait.h"
#include "FileBytes.h"
#include "CardServicesRig.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"

#include "ai/AIService.h"
#include "language_cards/LangCardService.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/PronunciationService.h"
#include "language_cards/StrokeOrderService.h"
#include "language_cards/VocabularyNoteSaver.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace cardora;
using namespace cardora::test;

namespace {

// The program's side of one run: a cache over the media folder and the
// services that draft and save a vocabulary card.
struct Run {
    MediaCacheService cache;
    LangCardService cards;
    VocabularyNoteSaver saver;

    Run(const QString& media, std::shared_ptr<AIService> ai, std::shared_ptr<PronunciationService> pronunciation,
        const QUrl& anki)
        : cache(media)
        , cards(std::move(ai), std::move(pronunciation), cache)
        // No stroke-order note is asked for: its service is never called.
        , saver(AnkiConnectService(anki, media), StrokeOrderService(QUrl("http://127.0.0.1:9/"), cache), media)
    {
    }
};

struct Rig : CardServicesRig {
    std::shared_ptr<AIService> ai = std::make_shared<AIService>(speech.service(), preferences, analytics);
    std::shared_ptr<PronunciationService> pronunciation =
        std::make_shared<PronunciationService>(speech.service(), speech.temporary.path());
    StubAnkiConnect anki;
    // The recordings the look-ups find, in the order they are asked for.
    QList<QByteArray> recordings;
    int lookups = 0;

    Rig()
    {
        speech.backend().setFunctionHandler([this](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
            const QJsonObject body = request.json();
            const QJsonObject payload = body.value("payload").toObject();
            const QString word = payload.value("word").toString();
            if (body.value("requestType").toString() == "lang_card") {
                const QString card = "BASE: " + word + "\nIPA: ipa of " + word + "\nTRANSLATION: meaning";
                return StubResponse::json(QJsonObject{
                    {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", card}}}}}}});
            }
            if (lookups >= recordings.size())
                return std::nullopt;
            const QString path = "/audio/" + QString::number(lookups) + ".mp3";
            speech.backend().server().route("GET", path, StubResponse::text(recordings.at(lookups++), 200, "audio/mpeg"));
            return StubResponse::json(QJsonObject{{"pathmp3", speech.backend().server().url(path).toString()},
                                                  {"code", payload.value("languageCode").toString()}});
        });
    }

    std::unique_ptr<Run> start() { return std::make_unique<Run>(media.path(), ai, pronunciation, anki.url()); }
};

QString soundOf(const QString& front)
{
    return QRegularExpression("\\[sound:([^\\]]+)\\]$").match(front).captured(1);
}

} // namespace

class SoundPerWordTest : public QObject {
    Q_OBJECT

private slots:
    void eachNoteCitesItsOwnWordsSound_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("firstWord");
        QTest::addColumn<QString>("secondWord");
        QTest::addColumn<bool>("restart");
        for (const bool restart : {false, true}) {
            const char* const run = restart ? ", cardora started again between them" : "";
            QTest::addRow("co-op, then coop%s", run) << "en" << "co-op" << "coop" << restart;
            QTest::addRow("coop, then co-op%s", run) << "en" << "coop" << "co-op" << restart;
            QTest::addRow("Polish, then polish%s", run) << "en" << "Polish" << "polish" << restart;
            QTest::addRow("Weg, then weg%s", run) << "de" << "Weg" << "weg" << restart;
            QTest::addRow("weg, then Weg%s", run) << "de" << "weg" << "Weg" << restart;
        }
    }
    void eachNoteCitesItsOwnWordsSound()
    {
        QFETCH(QString, language);
        QFETCH(QString, firstWord);
        QFETCH(QString, secondWord);
        QFETCH(bool, restart);
        Rig rig;
        rig.anki.addDeck("Words");
        const QString words[] = {firstWord, secondWord};
        rig.recordings = {"ID3 the sound of " + firstWord.toUtf8(), "ID3 the sound of " + secondWord.toUtf8()};

        std::unique_ptr<Run> run = rig.start();
        std::optional<QString> played[2];
        for (int k = 0; k < 2; ++k) {
            if (k == 1 && restart)
                run = rig.start();
            const LangCardData card = await(run->cards.generateLangCard(words[k], language, QString("m")));
            QCOMPARE(card.baseForm, words[k]);
            played[k] = card.pronunciationLocalPath;
            QVERIFY(played[k]);
            (void)await(run->saver.save(card, "Words", std::nullopt, false));
        }
        QCOMPARE(rig.lookups, 2); // each word's recording was fetched

        // The first word keeps the name it always had.
        QCOMPARE(*played[0], MediaCacheService::audioFileName(firstWord, language, QString("m")));
        const QList<StubAnkiConnect::Note> notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 2);
        QString cited[2];
        for (int k = 0; k < 2; ++k) {
            const QString front = notes.at(k).fields.value("Front");
            QVERIFY2(front.startsWith(words[k] + "<br>"), qPrintable(front));
            cited[k] = soundOf(front);
            QVERIFY2(!cited[k].isEmpty(), qPrintable(front));
            QCOMPARE(rig.anki.storedMedia(cited[k]), rig.recordings.at(k));
            // What the card played and the note went up from.
            QCOMPARE(readFile(rig.media.filePath(*played[k])), rig.recordings.at(k));
        }
        QVERIFY(cited[0] != cited[1]);
        QVERIFY(*played[0] != *played[1]);
    }
};

CARDORA_TEST(SoundPerWordTest)
#include "SoundPerWordTest.moc"
