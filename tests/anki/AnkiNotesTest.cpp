/*
 * Runs AnkiConnectService against a stub of AnkiConnect and checks both ends: the requests that
 * went out, and the notes and media the stub holds afterwards or the error that came back. A test
 * usually prepares decks, media or a queued reply first, then builds the service on the stub's
 * address and awaits a call. Media tests write files to a temporary folder and either pass a full
 * path to storeMediaFile or give the folder to the service, where addLangNote looks up the names
 * on the card. Where a method has a twin ending in _data, Qt Test runs it once for each row.
 */
#include "AsyncWait.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "StubAnkiConnect.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"

#include "base/AppPaths.h"
#include "anki/AnkiConnectService.h"
#include "language_cards/MediaCacheService.h"

#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Picks the service call for a row's kind; whatever is neither "basic" nor "reversed" becomes a
// cloze note. It passes the service's task on rather than awaiting it. Strings made from literals
// in the call live until the end of the full expression, so the caller should await in that same
// expression.
QCoro::Task<qint64> addNote(const AnkiConnectService& service, const QString& kind, const QString& first,
                            const QString& second, const QString& deck)
{
    if (kind == "basic")
        return service.addBasicNote(first, second, deck);
    if (kind == "reversed")
        return service.addReversedNote(first, second, deck);
    return service.addClozeNote(first, second, deck);
}

// The options each expected note carries. Notes are compared as whole objects, so an option that
// is missing, extra or different fails the test.
const QJsonObject usualOptions{{"allowDuplicate", false}, {"duplicateScope", "deck"}};
} // namespace

class AnkiNotesTest : public QObject {
    Q_OBJECT

private slots:
    void eachNoteTypeSendsItsExactNote_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("model");
        // Holds the whole object because the field names differ too: a cloze note has Text and
        // Back Extra where the others have Front and Back.
        QTest::addColumn<QJsonObject>("fields");
        QTest::newRow("basic") << "basic" << "Basic" << QJsonObject{{"Front", "one<br>two"}, {"Back", "<b>b</b>"}};
        QTest::newRow("reversed") << "reversed" << "Basic (and reversed card)"
                                  << QJsonObject{{"Front", "one<br>two"}, {"Back", "<b>b</b>"}};
        QTest::newRow("cloze") << "cloze" << "Cloze"
                               << QJsonObject{{"Text", "one<br>two"}, {"Back Extra", "<b>b</b>"}};
    }

    void eachNoteTypeSendsItsExactNote()
    {
        QFETCH(QString, kind);
        QFETCH(QString, model);
        QFETCH(QJsonObject, fields);
        StubAnkiConnect anki;
        anki.addDeck("Lang::Spanish");
        AnkiConnectService service(anki.url());
        // Callers bring their own markup: only line feeds are changed.
        const qint64 id = await(addNote(service, kind, "one\ntwo", "<b>b</b>", "Lang::Spanish"));

        // The extra parentheses around the expected object are needed: QCOMPARE is a macro, and
        // the preprocessor would split its arguments at the commas inside the braces.
        QCOMPARE(anki.requests("addNote").first().value("params").toObject(),
                 (QJsonObject{{"note", QJsonObject{{"deckName", "Lang::Spanish"},
                                                   {"modelName", model},
                                                   {"fields", fields},
                                                   {"options", usualOptions}}}}));
        QCOMPARE(anki.addedNotes().size(), 1);
        // Ties the id the caller receives to the note the stub created, so an id taken from
        // elsewhere would show.
        QCOMPARE(anki.addedNotes().first().id, id);
    }

    void ankiRefusalsArriveAsApiErrors_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("description");
        QTest::newRow("no such deck") << "deck" << "AnkiConnect error: deck was not found: Spanish";
        QTest::newRow("no such note type") << "model" << "AnkiConnect error: model was not found: Cloze";
        QTest::newRow("empty first field") << "empty" << "AnkiConnect error: cannot create note because it is empty";
        QTest::newRow("duplicate in the deck") << "duplicate"
                                               << "AnkiConnect error: cannot create note because it is a duplicate";
    }

    void ankiRefusalsArriveAsApiErrors()
    {
        QFETCH(QString, situation);
        QFETCH(QString, description);
        StubAnkiConnect anki;
        // Each row spoils one condition and leaves the rest in order, so the refusal has a single
        // cause: no deck, no Cloze model, the same text already in the deck, or a blank first
        // field.
        if (situation != "deck")
            anki.addDeck("Spanish");
        if (situation == "model")
            anki.removeModel("Cloze");
        if (situation == "duplicate")
            anki.addNote("Spanish", "Cloze", {{"Text", "{{c1::hola}}"}});
        AnkiConnectService service(anki.url());
        // One space is enough to count as empty, so the check behind this refusal looks past white
        // space.
        const QString text = situation == "empty" ? QString(" ") : QString("{{c1::hola}}");
        const auto error = awaitError<AnkiConnectError>(service.addClozeNote(text, "", "Spanish"));
        QCOMPARE(error.kind(), AnkiConnectError::Kind::ApiError);
        QCOMPARE(error.description(), description);
        // A refusal is final: one request and no second try. The note seeded for the duplicate row
        // was put into the stub directly and does not count as a request.
        QCOMPARE(anki.server().requestCount(), 1);
    }

    void duplicatesAreJudgedWithinTheDeckOnly()
    {
        StubAnkiConnect anki;
        anki.addNote("French", "Basic", {{"Front", "chat"}, {"Back", "cat"}});
        anki.addDeck("Other");
        AnkiConnectService service(anki.url());
        // The same front and back already exist in French. Because the duplicate scope is the
        // deck, adding them to Other must succeed; a refusal would be thrown out of await and fail
        // the test.
        await(service.addBasicNote("chat", "cat", "Other"));
        // The note seeded above is not in this list, which is why the count is 1 and not 2.
        QCOMPARE(anki.addedNotes().size(), 1);
    }

    void createDeckIsIdempotent()
    {
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        await(service.createDeck("Lang::German"));
        // The second call must end without an error as well, since await would throw it. The count
        // below then shows that the name was not entered twice.
        await(service.createDeck("Lang::German"));
        QCOMPARE(anki.requests("createDeck").first().value("params").toObject(),
                 (QJsonObject{{"deck", "Lang::German"}}));
        QCOMPARE(anki.deckNames().count("Lang::German"), 1);
    }

    void mediaFileGoesUpAsBase64()
    {
        QTemporaryDir dir;
        // The length is given because the content has a NUL at index 3, where a length found by
        // scanning would stop. The 14 characters and the literal's closing NUL make 15 bytes. 0xff
        // and 0xfe are not valid UTF-8, so content passed through text on its way would come back
        // changed.
        const QByteArray content("ID3\x00\x01\xff\xfe binary", 15);
        const QString path = dir.filePath("hola.mp3");
        writeFile(path, content);

        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        LogCapture log;
        // The name for Anki differs from the file's own name, hola.mp3, so the test shows that the
        // second argument decides it.
        QCOMPARE(await(service.storeMediaFile(path, "cardora_hola.mp3")), QString("cardora_hola.mp3"));
        QCOMPARE(anki.requests("storeMediaFile").first().value("params").toObject(),
                 (QJsonObject{{"filename", "cardora_hola.mp3"},
                              {"data", QString(content.toBase64())},
                              {"deleteExisting", false}}));
        // The request carried Base64 text; this compares the decoded bytes with the original, NULs
        // included.
        QCOMPARE(anki.storedMedia("cardora_hola.mp3"), content);
        QCOMPARE(log.lines(), (QStringList{"📤 Uploading media file to Anki: cardora_hola.mp3",
                                           "✅ Media file uploaded successfully: cardora_hola.mp3"}));
    }

    void unreadableMediaFileSendsNothing()
    {
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        // The file is read before anything is sent, so a path that cannot be read ends in a
        // PlatformError with no request made.
        awaitError<PlatformError>(service.storeMediaFile("/nonexistent/x.mp3", "x.mp3"));
        QCOMPARE(anki.server().requestCount(), 0);
    }

    void mediaNameMustBeOneFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("parent folder") << "../secret.mp3";
        QTest::newRow("sub folder") << "a/b.mp3";
        QTest::newRow("backslash") << "a\\b.mp3";
        QTest::newRow("hidden") << ".hidden.mp3";
        QTest::newRow("dot dot") << "..";
        // Built in pieces because a QString made from a plain literal ends at its first NUL:
        // "a\0b.mp3" would arrive as "a", a valid name.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b.mp3";
    }

    void mediaNameMustBeOneFileName()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The file exists and can be read, so the error in each row comes from the name and not
        // from the disk.
        writeFile(dir.filePath("a.mp3"), "audio");
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        const auto error = awaitError<InvalidMediaFileName>(service.storeMediaFile(dir.filePath("a.mp3"), name));
        // The error gives back the rejected name unchanged, even when it is empty or contains a
        // NUL.
        QCOMPARE(error.name(), name);
        QCOMPARE(anki.server().requestCount(), 0);
    }

    // Anki decides the name a note cites: a file it holds is never
    // replaced, and what it answers is what the caller gets.
    void theStoredNameIsAnkis_data()
    {
        QTest::addColumn<QByteArray>("held");   // what Anki holds under the name; null: nothing
        QTest::addColumn<bool>("sameName");
        QTest::newRow("a new name") << QByteArray() << true;
        QTest::newRow("the same bytes under the name") << QByteArray("picture one") << true;
        QTest::newRow("other bytes under the name") << QByteArray("another card's picture") << false;
    }

    void theStoredNameIsAnkis()
    {
        QFETCH(QByteArray, held);
        QFETCH(bool, sameName);
        QTemporaryDir dir;
        writeFile(dir.filePath("de_Apfel_image.jpg"), "picture one");
        StubAnkiConnect anki;
        // Null and empty differ here: a null array means Anki holds nothing, while an empty one
        // would stand for a held file without content.
        if (!held.isNull())
            anki.addMedia("de_Apfel_image.jpg", held);
        AnkiConnectService service(anki.url());
        LogCapture log;
        const QString stored = await(service.storeMediaFile(dir.filePath("de_Apfel_image.jpg"), "de_Apfel_image.jpg"));

        // The replacement name is Anki's to choose, so the test asks only whether it differs and
        // then looks up the content under whatever name came back.
        QCOMPARE(stored == "de_Apfel_image.jpg", sameName);
        QCOMPARE(anki.storedMedia(stored), QByteArray("picture one"));
        // The file held before must keep its bytes. In the row with equal bytes this is the same
        // file as the one just checked.
        if (!held.isNull())
            QCOMPARE(anki.storedMedia("de_Apfel_image.jpg"), held);
        // The notice must be there when the name changed and absent when it did not, so both
        // outcomes are checked by one comparison.
        QCOMPARE(log.contains("   Anki holds other bytes under that name; stored as: " + stored), !sameName);
    }

    // The stub keeps to Anki's rule: only a request that says so keeps the
    // file it holds.
    void aFileIsReplacedUnlessTheRequestSaysNot_data()
    {
        // A QVariant column lets a row leave the parameter out altogether, which a bool could not
        // express.
        QTest::addColumn<QVariant>("deleteExisting");   // invalid: not sent
        QTest::addColumn<bool>("replaced");
        QTest::newRow("not said") << QVariant() << true;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
    }

    void aFileIsReplacedUnlessTheRequestSaysNot()
    {
        QFETCH(QVariant, deleteExisting);
        QFETCH(bool, replaced);
        StubAnkiConnect anki;
        anki.addMedia("a.jpg", "first");
        AnkiConnectService service(anki.url());
        AnkiParams params{{"filename", "a.jpg"}, {"data", QString::fromLatin1(QByteArray("second").toBase64())}};
        if (deleteExisting.isValid())
            params.insert("deleteExisting", deleteExisting);
        // Sent as a raw request because storeMediaFile puts deleteExisting = false in by itself,
        // which would rule out the first two rows.
        const QString stored = await(service.sendRequest<QString>("storeMediaFile", params));
        QCOMPARE(stored == "a.jpg", replaced);
        // In the "false" row a.jpg keeps "first" and the new bytes go under another name. In the
        // other two a.jpg itself now holds "second". Either way the returned name leads to the new
        // bytes, as the next line checks.
        QCOMPARE(anki.storedMedia("a.jpg"), replaced ? QByteArray("second") : QByteArray("first"));
        QCOMPARE(anki.storedMedia(stored), QByteArray("second"));
    }

    // A name Anki gives back goes into a note's markup: one that is not a
    // plain file name is never used.
    void anUnusableStoredNameIsAnInvalidResponse_data()
    {
        QTest::addColumn<QJsonValue>("result");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("parent folder") << QJsonValue("../a.png");
        QTest::newRow("sub folder") << QJsonValue("media/a.png");
        QTest::newRow("backslash") << QJsonValue("media\\a.png");
        QTest::newRow("hidden") << QJsonValue(".a.png");
        QTest::newRow("line break") << QJsonValue("a\n.png");
    }

    void anUnusableStoredNameIsAnInvalidResponse()
    {
        QFETCH(QJsonValue, result);
        QTemporaryDir dir;
        writeFile(dir.filePath("a.png"), "png");
        StubAnkiConnect anki;
        // The queued reply takes the place of the stub's own answer. Its error is null, so by
        // AnkiConnect's rules the upload succeeded and the name alone is at fault.
        anki.server().enqueue("POST", "/", StubResponse::json(QJsonObject{{"result", result}, {"error", QJsonValue::Null}}));
        AnkiConnectService service(anki.url());
        // The name sent is a valid one, so this error is about the answer. A bad name from the
        // caller gives InvalidMediaFileName instead, before any request.
        const auto error = awaitError<AnkiConnectError>(service.storeMediaFile(dir.filePath("a.png"), "a.png"));
        QCOMPARE(error.kind(), AnkiConnectError::Kind::InvalidResponse);
    }

    void vocabularyNoteUploadsAudioThenImage_data()
    {
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        // Without media the front is the word and the pronunciation joined by <br>, with no
        // trailing <br>, and the back is empty.
        QTest::newRow("no media") << "" << "" << "casa<br>ˈka.sa" << "";
        QTest::newRow("audio only") << "casa.mp3" << "" << "casa<br>ˈka.sa<br>[sound:casa.mp3]" << "";
        QTest::newRow("audio and image") << "casa.mp3" << "casa.jpg" << "casa<br>ˈka.sa<br>[sound:casa.mp3]"
                                         << "<img src=\"casa.jpg\">";
        // Inside the src attribute & becomes &amp; and the quote becomes &quot;, since a bare
        // quote would end the attribute early. Only the markup is escaped: the file is still
        // uploaded as a&b"c.jpg.
        QTest::newRow("image name with markup characters") << "" << "a&b\"c.jpg" << "casa<br>ˈka.sa"
                                                           << "<img src=\"a&amp;b&quot;c.jpg\">";
    }

    void vocabularyNoteUploadsAudioThenImage()
    {
        QFETCH(QString, audio);
        QFETCH(QString, image);
        QFETCH(QString, front);
        QFETCH(QString, back);
        QTemporaryDir media;
        // Filled audio first, in the order the uploads are expected. The comparison below depends
        // on that order: sorted by name, casa.jpg would come before casa.mp3.
        QStringList uploads;
        // The first two arguments differ on purpose of the check: note and log must show "casa",
        // so taking "casas" by mistake would fail.
        LangCardData card("casas", "casa", "ˈka.sa", "house", "es");
        if (!audio.isEmpty()) {
            writeFile(media.filePath(audio), "audio bytes");
            card.pronunciationLocalPath = audio;
            uploads.append(audio);
        }
        if (!image.isEmpty()) {
            writeFile(media.filePath(image), "image bytes");
            card.imageLocalPath = image;
            uploads.append(image);
        }
        StubAnkiConnect anki;
        anki.addDeck("Spanish");
        AnkiConnectService service(anki.url(), media.path());
        LogCapture log;
        await(service.addLangNote(card, "Spanish"));

        QCOMPARE(anki.storedMediaNames(), uploads);
        QCOMPARE(anki.actions().last(), QString("addNote"));
        // One request per file plus the note itself. With both files that is 2 + 1 = 3, which
        // leaves no room for an extra query or a repeated upload.
        QCOMPARE(anki.actions().size(), uploads.size() + 1);
        QCOMPARE(anki.requests("addNote").first().value("params").toObject().value("note").toObject(),
                 (QJsonObject{{"deckName", "Spanish"},
                              {"modelName", "Basic (and reversed card)"},
                              {"fields", QJsonObject{{"Front", front}, {"Back", back}}},
                              {"options", usualOptions}}));
        QCOMPARE(log.lines().first(), QString("📝 Creating Lang note for: casa"));
        if (!audio.isEmpty())
            QCOMPARE(anki.storedMedia(audio), QByteArray("audio bytes"));
    }

    // Anki holds other files under both names: the note cites the names it
    // gave the card's own, and reports them.
    void vocabularyNoteCitesTheNamesAnkiStored()
    {
        QTemporaryDir media;
        writeFile(media.filePath("es_casa_audio.mp3"), "audio bytes");
        writeFile(media.filePath("es_casa_image.jpg"), "image bytes");
        LangCardData card("casas", "casa", "ipa", "house", "es");
        card.pronunciationLocalPath = "es_casa_audio.mp3";
        card.imageLocalPath = "es_casa_image.jpg";
        StubAnkiConnect anki;
        anki.addDeck("Spanish");
        // Same names but other bytes, so the stub has to store the card's files under new names.
        anki.addMedia("es_casa_audio.mp3", "another recording");
        anki.addMedia("es_casa_image.jpg", "another picture");
        AnkiConnectService service(anki.url(), media.path());
        const AnkiConnectService::LangNote note = await(service.addLangNote(card, "Spanish"));

        // A failed QVERIFY leaves the test at once, so the lines after these two may dereference
        // both names.
        QVERIFY(note.audioName && *note.audioName != "es_casa_audio.mp3");
        QVERIFY(note.imageName && *note.imageName != "es_casa_image.jpg");
        QCOMPARE(anki.storedMedia(*note.audioName), QByteArray("audio bytes"));
        QCOMPARE(anki.storedMedia(*note.imageName), QByteArray("image bytes"));
        QCOMPARE(anki.storedMedia("es_casa_image.jpg"), QByteArray("another picture"));
        const StubAnkiConnect::Note added = anki.addedNotes().first();
        QCOMPARE(added.id, note.id);
        // The markup is built from the returned names. A note citing the card's own names would
        // play the other recording and show the other picture.
        QCOMPARE(added.fields.value("Front"), "casa<br>ipa<br>[sound:" + *note.audioName + "]");
        QCOMPARE(added.fields.value("Back"), "<img src=\"" + *note.imageName + "\">");
    }

    void vocabularyNoteKeepsItsLineFeeds()
    {
        StubAnkiConnect anki;
        anki.addDeck("D");
        AnkiConnectService service(anki.url());
        await(service.addLangNote(LangCardData("w", "two\nlines", "ipa", "t", "en"), "D"));
        // Unlike a basic note, whose line feeds become <br>, the word keeps its line feed; the
        // <br> here is the one that joins word and pronunciation.
        QCOMPARE(anki.addedNotes().first().fields.value("Front"), QString("two\nlines<br>ipa"));
    }

    // The steps run in order and the first failure ends the operation.
    void failedUploadAddsNoNote_data()
    {
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QStringList>("actions");
        // The audio has already gone up when the image turns out to be missing, so one request is
        // on record. With the audio missing, the image is not tried either.
        QTest::newRow("image missing") << "casa.mp3" << "missing.jpg" << QStringList{"storeMediaFile"};
        QTest::newRow("audio missing") << "missing.mp3" << "casa.jpg" << QStringList{};
    }

    void failedUploadAddsNoNote()
    {
        QFETCH(QString, audio);
        QFETCH(QString, image);
        QFETCH(QStringList, actions);
        QTemporaryDir media;
        // Both real files are there in each row. The failure comes from the card naming a file
        // that is not, so the row decides which step breaks.
        writeFile(media.filePath("casa.mp3"), "audio");
        writeFile(media.filePath("casa.jpg"), "image");
        LangCardData card("casa", "casa", "ipa", "house", "es");
        card.pronunciationLocalPath = audio;
        card.imageLocalPath = image;
        StubAnkiConnect anki;
        anki.addDeck("Spanish");
        AnkiConnectService service(anki.url(), media.path());
        awaitError<PlatformError>(service.addLangNote(card, "Spanish"));
        QCOMPARE(anki.actions(), actions);
        // What was uploaded before the failure stays in Anki: the audio is not taken back when the
        // image fails.
        QCOMPARE(anki.storedMediaNames().size(), actions.size());
        QVERIFY(anki.addedNotes().isEmpty());
    }

    void badMediaNameOnAVocabularyCardSendsNothing()
    {
        QTemporaryDir media;
        writeFile(media.filePath("casa.mp3"), "audio");
        LangCardData card("casa", "casa", "ipa", "house", "es");
        card.pronunciationLocalPath = "casa.mp3";
        // The audio is valid and would go up first, yet no request is made: both names are checked
        // before the first upload. A file that is merely missing is noticed later, as
        // failedUploadAddsNoNote shows.
        card.imageLocalPath = "../casa.jpg";
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url(), media.path());
        awaitError<InvalidMediaFileName>(service.addLangNote(card, "Default"));
        QCOMPARE(anki.server().requestCount(), 0);
    }

    void mediaComesFromTheFolderTheClientWasGiven()
    {
        // The application's cache, on the user's cache folder.
        TempEnvironment environment;
        // Has to follow the environment object, which moves the cache home to a temporary place.
        // Asked for earlier, the path would lead to the real user's cache folder.
        const MediaCacheService cache(AppPaths::mediaDirectory());
        const QString folder = cache.cacheDirectory();
        QCOMPARE(folder, environment.cacheHome() + "/CardoraLangMedia");
        QVERIFY(QFileInfo(folder).isDir());
        const QString name = "shared.mp3";
        writeFile(folder + "/" + name, "shared audio");
        LangCardData card("casa", "casa", "ipa", "house", "es");
        card.pronunciationLocalPath = name;
        StubAnkiConnect anki;
        anki.addDeck("Spanish");
        AnkiConnectService service(anki.url(), folder);
        await(service.addLangNote(card, "Spanish"));
        QCOMPARE(anki.storedMedia(name), QByteArray("shared audio"));

        // A client given no folder reads no file from anywhere else.
        AnkiConnectService withoutMedia(anki.url());
        // Clears the requests of the successful note above, so the count at the end belongs to the
        // second client alone.
        anki.server().clearRequests();
        // The same card fails although its file still lies in the cache folder, and it fails
        // before the first request.
        awaitError<PlatformError>(withoutMedia.addLangNote(card, "Spanish"));
        QCOMPARE(anki.server().requestCount(), 0);
    }

    void mediaCacheCreatesItsFolder()
    {
        QTemporaryDir dir;
        // The temporary folder starts out empty, so a and b are missing too: constructing the
        // service must create the whole path and not just its last part.
        const MediaCacheService cache(dir.filePath("a/b/CardoraLangMedia"));
        QVERIFY(QFileInfo(cache.cacheDirectory()).isDir());
    }
};

CARDORA_TEST(AnkiNotesTest)
#include "AnkiNotesTest.moc"
