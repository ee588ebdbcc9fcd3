/*
 * Checks what reaches Anki when a vocabulary card is saved: which media files, which notes, and in
 * what order. Each test builds a Rig, whose saver talks to a stub Anki and a stub character server
 * and reads media from a temporary folder, then saves a card and inspects what the stubs recorded.
 * A save uploads the sound and picture, adds the vocabulary note, and only then fetches strokes
 * for a second note that cites the same files. The tests also pin down what happens when names
 * clash, media have vanished, or either note cannot be made.
 */
#include "AsyncWait.h"
#include "EncodedImages.h"
#include "CharacterServer.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "StubAnkiConnect.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"

#include "anki/AnkiConnectError.h"
#include "base/LinuxTexts.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/VocabularyNoteSaver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// The order of the members matters: cache is built from media's path, so media has to come first.
// Destruction runs the other way, so the saver goes before the servers, the cache and the folder.
struct Rig {
    QTemporaryDir media;
    StubAnkiConnect anki;
    CharacterServer cdn;
    MediaCacheService cache{media.path()};
    std::unique_ptr<VocabularyNoteSaver> saver;

    Rig()
    {
        // The stub starts with this one deck; a test that saves into another has to add it first,
        // or the note is refused.
        anki.addDeck("Chinese");
        AnkiConnectService client(anki.url(), media.path());
        saver = std::make_unique<VocabularyNoteSaver>(client, StrokeOrderService(cdn.server.url(), cache), media.path());
        // These only have to be recognisable bytes under the names the cards use; nothing here
        // decodes them.
        writeFile(media.filePath("zh_你好_m_audio.mp3"), "ID3 audio");
        writeFile(media.filePath("zh_你好_image.jpg"), "\x89PNG image");
        // Strokes exist for these three characters only. Asking for another one gives a 404, which
        // the failure test relies on.
        cdn.serve("你", {{"strokes", strokes({"M 1 1"})}});
        cdn.serve("好", {{"strokes", strokes({"M 2 2"})}});
        cdn.serve("食", {{"strokes", strokes({"M 3 3"})}});
    }

    // Only a "zh" card gets a sound, so cards in other languages are saved without audio unless
    // the test sets it.
    static LangCardData card(const QString& language, const QString& baseForm)
    {
        LangCardData data(baseForm, baseForm, "nǐ hǎo", "hello", language);
        if (language == "zh")
            data.pronunciationLocalPath = "zh_你好_m_audio.mp3";
        return data;
    }
};

} // namespace

class VocabularyNoteSaverTest : public QObject {
    Q_OBJECT

private slots:
    void aChineseCardGoesUpWithAudioImageAndStrokeOrderInThatOrder()
    {
        Rig rig;
        // The last argument asks for the stroke-order note as well.
        const qint64 id = await(rig.saver->save(Rig::card("zh", "你好"), "Chinese", QString("zh_你好_image.jpg"), true));

        // Audio, image, the vocabulary note; then the diagram and its note.
        QCOMPARE(rig.anki.actions(), (QStringList{"storeMediaFile", "storeMediaFile", "addNote", "storeMediaFile", "addNote"}));
        const QStringList media = rig.anki.storedMediaNames();
        QCOMPARE(media.size(), 3);
        QCOMPARE(media.at(0), "zh_你好_m_audio.mp3");
        QCOMPARE(media.at(1), "zh_你好_image.jpg");
        // The eight hex digits differ from run to run, so the name is matched by pattern and then
        // read back from the list wherever it is needed.
        QVERIFY2(QRegularExpression("^stroke_你好_[0-9A-F]{8}\\.svg$").match(media.at(2)).hasMatch(), qPrintable(media.at(2)));
        QVERIFY(rig.anki.storedMedia(media.at(2)).startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 820.0 400.0\""));

        const auto notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.first().id, id); // the vocabulary note's id is the result
        // The two notes differ in model: the vocabulary note is also asked in reverse, the
        // stroke-order note goes one way only.
        QCOMPARE(notes.first().model, "Basic (and reversed card)");
        QCOMPARE(notes.last().model, "Basic");
        QCOMPARE(notes.last().deck, "Chinese");
        // The front gives pronunciation, sound and picture but not the written word, which is what
        // the diagram on the back answers.
        QCOMPARE(notes.last().fields.value("Front"),
                 "nǐ hǎo<br>[sound:zh_你好_m_audio.mp3]<br><img src=\"zh_你好_image.jpg\">");
        QCOMPARE(notes.last().fields.value("Back"), "<img src=\"" + media.at(2) + "\">");
        // One request for each character, in the order of the word.
        QCOMPARE(rig.cdn.requestedCharacters(), (QStringList{"你", "好"}));
    }

    // The media folder is disposable (and another computer syncing the
    // same collection never had it): a word's second picture, cached under
    // the name the first one took in Anki, never replaces the first.
    void aWordsSecondPictureNeverReplacesItsFirst()
    {
        Rig rig;
        rig.anki.addDeck("Deutsch");
        rig.anki.addDeck("Obst");
        const LangCardData apfel("Äpfel", "Apfel", "ˈapfəl", "apple", "de");
        // Two pictures with different bytes, so that the stored content shows which one ended up
        // under which name.
        const QByteArray jpeg = encoded(darkAboveLight(QSize(40, 30)), "JPEG");
        const QByteArray png = encoded(noise(QSize(40, 30)), "PNG");

        // The name comes from the base form "Apfel", not from "Äpfel", and ends in .jpg whatever
        // the format: the PNG below gets the same name.
        const QString firstName = await(rig.cache.cacheImage(jpeg, "Apfel", "de"));
        await(rig.saver->save(apfel, "Deutsch", firstName, false));
        // Emptying the folder sets up the clash. The cache then hands out the same name again, and
        // the second save offers Anki different bytes under a name it already holds.
        for (const QString& file : QDir(rig.media.path()).entryList(QDir::Files))
            QVERIFY(QFile::remove(rig.media.filePath(file)));
        const QString secondName = await(rig.cache.cacheImage(png, "Apfel", "de"));
        QCOMPARE(secondName, firstName);   // the folder forgot the first
        await(rig.saver->save(apfel, "Obst", secondName, false));

        const QList<StubAnkiConnect::Note> notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 2);
        // The whole field has to be a single picture tag. If it is not, captured(1) is empty and
        // the checks below fail.
        const QRegularExpression picture("^<img src=\"([^\"]+)\">$");
        const QString first = picture.match(notes.at(0).fields.value("Back")).captured(1);
        const QString second = picture.match(notes.at(1).fields.value("Back")).captured(1);
        QCOMPARE(first, QString("de_Apfel_image.jpg"));
        QVERIFY2(!second.isEmpty() && second != first, qPrintable(notes.at(1).fields.value("Back")));
        // Both pictures must still be there byte for byte: the first under its old name, the
        // second under the one its note cites.
        QCOMPARE(rig.anki.storedMedia(first), jpeg);
        QCOMPARE(rig.anki.storedMedia(second), png);
    }

    // The stroke-order note shows the vocabulary note's sound and picture:
    // the files Anki stored, not the names asked for.
    void theStrokeOrderNoteCitesTheFilesAnkiStored()
    {
        Rig rig;
        // Anki already holds other files under both names before the save, so it has to store the
        // new ones under different names. storedMediaNames leaves out files put in this way, which
        // is why three are expected below, not five.
        rig.anki.addMedia("zh_你好_m_audio.mp3", "another recording");
        rig.anki.addMedia("zh_你好_image.jpg", "another picture");
        await(rig.saver->save(Rig::card("zh", "你好"), "Chinese", QString("zh_你好_image.jpg"), true));

        const QStringList media = rig.anki.storedMediaNames();
        QCOMPARE(media.size(), 3);
        QVERIFY(media.at(0) != "zh_你好_m_audio.mp3");
        QVERIFY(media.at(1) != "zh_你好_image.jpg");
        QCOMPARE(rig.anki.storedMedia(media.at(0)), QByteArray("ID3 audio"));
        // The file that was there first keeps its content.
        QCOMPARE(rig.anki.storedMedia("zh_你好_image.jpg"), QByteArray("another picture"));
        const auto notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.first().fields.value("Back"), "<img src=\"" + media.at(1) + "\">");
        // The same two names as in the vocabulary note; citing the requested names here would play
        // and show the older files.
        QCOMPARE(notes.last().fields.value("Front"),
                 "nǐ hǎo<br>[sound:" + media.at(0) + "]<br><img src=\"" + media.at(1) + "\">");
        QCOMPARE(notes.last().fields.value("Back"), "<img src=\"" + media.at(2) + "\">");
    }

    void japaneseWordsAreDrawnFromTheirKanji()
    {
        Rig rig;
        rig.anki.addDeck("Japanese");
        // Built directly because Rig::card would give it the Chinese pronunciation. It has no
        // sound and no picture, so the stroke-order front comes down to "taberu".
        LangCardData card("食べる", "食べる", "taberu", "to eat", "ja");
        await(rig.saver->save(card, "Japanese", std::nullopt, true));
        // The kana べ and る are passed over: only one character of the three is looked up.
        QCOMPARE(rig.cdn.requestedCharacters(), QStringList{"食"});
        QCOMPARE(rig.anki.addedNotes().size(), 2);
        QCOMPARE(rig.anki.addedNotes().last().fields.value("Front"), "taberu");
    }

    // Three ways to end with the vocabulary note alone. "not asked" uses a word that could be
    // drawn, so only the flag stops it. An empty line means that no log text is checked.
    void noStrokeOrderCard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("baseForm");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("line");
        QTest::newRow("not asked") << "zh" << "你好" << false << "";
        QTest::newRow("kana only") << "ja" << "ひらがな" << true
                                   << "⚠️ No Kanji characters found in 'ひらがな', skipping stroke order card";
        QTest::newRow("other language") << "ko" << "안녕" << true << "";
    }

    void noStrokeOrderCard()
    {
        QFETCH(QString, language);
        QFETCH(QString, baseForm);
        QFETCH(bool, asked);
        QFETCH(QString, line);
        Rig rig;
        LogCapture log;
        await(rig.saver->save(Rig::card(language, baseForm), "Chinese", std::nullopt, asked));
        QCOMPARE(rig.anki.addedNotes().size(), 1);
        // The decision falls before any stroke data is fetched.
        QCOMPARE(rig.cdn.server.requestCount(), 0);
        if (!line.isEmpty())
            QVERIFY(log.contains(line));
    }

    void aStrokeOrderFailureLeavesTheVocabularyNote()
    {
        Rig rig;
        LogCapture log;
        // 你 can be had, but one missing character is enough to give up the whole diagram. The save
        // still succeeds and returns the vocabulary note's id.
        const qint64 id = await(rig.saver->save(Rig::card("zh", "你们"), "Chinese", std::nullopt, true)); // 们 is 404
        QCOMPARE(rig.anki.addedNotes().size(), 1);
        QCOMPARE(rig.anki.addedNotes().first().id, id);
        QVERIFY(log.contains("❌ Failed to generate stroke order card: apiError(statusCode: 404)"));
        QVERIFY(log.contains("   API error (404)"));
    }

    // The media folder is emptied (or removed) after the card was drafted.
    // The note is saved all the same: the sound had again from where the
    // card got it, under the name it had; what cannot be had is left out,
    // and the notice says so.
    void aCardWhoseMediaLeftTheFolderIsStillSaved_data()
    {
        // The source decides where the card's pronunciationURL points: "download" to a local file,
        // "gone" to a local file that does not exist, "web" to a working address, "web gone" to a
        // 404, and "none" leaves it unset.
        QTest::addColumn<QString>("source"); // of the card's sound
        QTest::addColumn<bool>("withPicture");
        QTest::addColumn<bool>("folderRemoved");
        QTest::addColumn<bool>("soundKept");
        QTest::addColumn<QString>("notice"); // empty: none
        const QString noSound = texts::cardSavedWithoutSoundNotice;
        QTest::newRow("the sound, from its download") << "download" << false << false << true << "";
        QTest::newRow("the sound, from its download, the folder removed") << "download" << false << true << true << "";
        QTest::newRow("the sound, downloaded again") << "web" << false << false << true << "";
        QTest::newRow("the sound, its download gone too") << "gone" << false << false << false << noSound;
        QTest::newRow("the sound, no longer on the web") << "web gone" << false << false << false << noSound;
        QTest::newRow("the sound, from nowhere") << "none" << false << true << false << noSound;
        // The picture is lost even where the sound is recovered, so the notice names the picture
        // alone.
        QTest::newRow("the picture") << "download" << true << false << true
                                     << texts::cardSavedWithoutPictureNotice;
        QTest::newRow("sound and picture") << "none" << true << false << false
                                           << texts::cardSavedWithoutSoundAndPictureNotice;
    }
    void aCardWhoseMediaLeftTheFolderIsStillSaved()
    {
        QFETCH(QString, source);
        QFETCH(bool, withPicture);
        QFETCH(bool, folderRemoved);
        QFETCH(bool, soundKept);
        QFETCH(QString, notice);
        Rig rig;
        LogCapture log;
        const QString soundName = "zh_你好_m_audio.mp3";
        // Read before the folder is cleared, since the web route, the download and the later
        // comparisons all need these bytes.
        const QByteArray sound = readFile(rig.media.filePath(soundName));
        // A folder apart from the media folder, so clearing the one leaves the download in the
        // other.
        QTemporaryDir downloads;
        StubHttpServer web;
        web.route("GET", "/audio/nihao.mp3", StubResponse::text(sound, 200, "audio/mpeg"));
        web.route("GET", "/audio/gone.mp3", StubResponse::text("gone", 404));
        LangCardData card = Rig::card("zh", "你好");
        // Both sources point at the same path; only "download" puts a file there.
        if (source == "download" || source == "gone") {
            card.pronunciationURL = QUrl::fromLocalFile(downloads.filePath("forvo_1.mp3"));
            if (source == "download")
                writeFile(card.pronunciationURL->toLocalFile(), sound);
        } else if (source == "web") {
            card.pronunciationURL = web.url("/audio/nihao.mp3");
        } else if (source == "web gone") {
            card.pronunciationURL = web.url("/audio/gone.mp3");
        }
        if (folderRemoved)
            QVERIFY(QDir(rig.media.path()).removeRecursively());
        else
            for (const QString& file : QDir(rig.media.path()).entryList(QDir::Files))
                QVERIFY(QFile::remove(rig.media.filePath(file)));

        const auto picture = withPicture ? std::optional<QString>("zh_你好_image.jpg") : std::nullopt;
        // No stroke-order note is asked for, so exactly one note is expected. saveCard returns the
        // notice along with the id, where save gives the id alone.
        const VocabularyNoteSaver::Saved saved = await(rig.saver->saveCard(card, "Chinese", picture, false));

        const QList<StubAnkiConnect::Note> notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(saved.noteId, notes.first().id);
        // No notice is read as an empty string, to match the rows that expect none.
        QCOMPARE(saved.notice().value_or(QString()), notice);
        // Without the sound its tag goes too, together with the line break before it.
        QCOMPARE(notes.first().fields.value("Front"),
                 soundKept ? "你好<br>nǐ hǎo<br>[sound:" + soundName + "]" : QString("你好<br>nǐ hǎo"));
        // Empty in the picture rows as well: a lost picture must not leave a tag that names a file
        // Anki does not have.
        QCOMPARE(notes.first().fields.value("Back"), QString());
        if (soundKept) {
            QCOMPARE(rig.anki.storedMedia(soundName), sound);
            // Back in the folder under the name the card played it by.
            QCOMPARE(readFile(rig.media.filePath(soundName)), sound);
        }
        // Only a recovered sound is uploaded, so a lost file sends nothing to Anki.
        QCOMPARE(rig.anki.storedMediaNames().size(), soundKept ? 1 : 0);
        // A folder made again is the user's alone, as it was.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                        | QFile::WriteOther | QFile::ExeOther;
        // The mask keeps the group and other bits, and none of them may be set, whether the folder
        // was emptied or removed.
        QCOMPARE(QFile::permissions(rig.media.path()) & others, QFile::Permissions());
        // Rows with a picture look for the image's warning, the others for the sound's. It is
        // logged even when the sound is then recovered.
        QVERIFY(log.contains("⚠️ " + QString(withPicture ? "Image" : "Pronunciation audio")
                             + " is no longer in the media folder: "));
    }

    void aRefusedVocabularyNoteFailsTheSave()
    {
        // The stub does not know this deck, so addNote is refused and the save ends in an error,
        // unlike a failed diagram, which is only logged.
        Rig rig;
        const auto error = awaitError<AnkiConnectError>(
            rig.saver->save(Rig::card("zh", "你好"), "No such deck", std::nullopt, true));
        QCOMPARE(error.kind(), AnkiConnectError::Kind::ApiError);
        // Strokes were asked for, yet none are fetched: the vocabulary note has to be accepted
        // first.
        QCOMPARE(rig.cdn.server.requestCount(), 0);
    }
};

// As the class has Q_OBJECT in a source file, the .moc include must stay below it.
CARDORA_TEST(VocabularyNoteSaverTest)
#include "VocabularyNoteSaverTest.moc"
