/*
 * Saves cards through the coordinator against a stub AnkiConnect and checks what arrives there:
 * the order of actions, the note's model and fields, and the uploaded media. A test prepares a
 * CoordinatorRig, starts the coordinator, saves by a SaveRequest or by the editor's createCard(),
 * and then reads the stub's records back. Vocabulary notes are built from the draft that
 * applyLangCardData() sets, not from the request's front text, so the draft must be applied before
 * the save. A successful save clears that draft and a refused one keeps it. Media goes up before
 * the note that cites it.
 */
#include "CoordinatorRig.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "anki/AnkiConnectError.h"
#include "base/LinuxTexts.h"
#include "language_cards/ImageOcclusionError.h"
#include "language_cards/LangCardWorkflow.h"
#include "overlay/OverlayLanguageWorkflows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace cardora;
using namespace cardora::test;

namespace {
// Media names are optional on purpose: std::nullopt means the card has none, while an empty
// QString is a name that is present but empty, and a save has to cope with both. The deck is fixed
// to Default, so a test that needs another one must set it on the returned request.
OverlayCoordinator::SaveRequest saveRequest(const QString& cardType, const QString& front, const QString& back,
                                            std::optional<QString> image = std::nullopt,
                                            std::optional<QString> audio = std::nullopt)
{
    OverlayCoordinator::SaveRequest request;
    request.cardType = cardType;
    request.front = front;
    request.back = back;
    request.deckName = QStringLiteral("Default");
    request.imageFilename = std::move(image);
    request.audioFilename = std::move(audio);
    return request;
}

// Digs the note out of a raw AnkiConnect request, for parts that are easier to check as JSON, such
// as its options. A missing level yields an empty object instead of a crash, so a malformed
// request shows up as a failed comparison in the caller.
QJsonObject noteOf(const QJsonObject& addNote)
{
    return addNote.value(QStringLiteral("params")).toObject().value(QStringLiteral("note")).toObject();
}
} // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the slot of the
// same name without that ending. Each test slot builds its own rig, so no draft, note or media
// file carries over and the slots may be reordered.
class CoordinatorSaveTest : public QObject {
    Q_OBJECT
private slots:
    // One row is a request together with the exact traffic and note it must lead to. fieldNames
    // and fieldValues are parallel lists matched by index, so they must stay the same length.
    // Values are streamed in the order the columns are added.
    void saveRoads_data()
    {
        QTest::addColumn<QString>("cardType");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("fieldNames");
        QTest::addColumn<QStringList>("fieldValues");

        // Escaping must spare the cloze braces: {{c1::a<b}} becomes {{c1::a&lt;b}}, still a valid
        // deletion, while the newline in the extra text turns into <br>. The expected actions hold
        // no storeMediaFile although both names are filled in.
        QTest::newRow("Cloze: no media even with file names")
            << "Cloze" << "{{c1::a<b}} & c>d" << "extra\nline" << "pic.jpg" << "say.mp3"
            << QStringList{"addNote"} << "Cloze" << QStringList{"Text", "Back Extra"}
            << QStringList{"{{c1::a&lt;b}} &amp; c&gt;d", "extra<br>line"};
        // The card type's name differs from the Anki model's, which ends in "card", so the save
        // has to map one to the other. Markup typed by the user is text, not formatting: <b>
        // arrives as &lt;b&gt;.
        QTest::newRow("Basic (and reversed)")
            << "Basic (and reversed)" << "if a<b and c>d" << "<b>bold</b>" << "" << ""
            << QStringList{"addNote"} << "Basic (and reversed card)" << QStringList{"Front", "Back"}
            << QStringList{"if a&lt;b and c&gt;d", "&lt;b&gt;bold&lt;/b&gt;"};
        // The image tag is appended to the front after two breaks, and it must be added after
        // escaping or it would arrive as visible text. The answer already cites its sound, so the
        // two newlines become <br><br> and the reference stays as it is, without a second one
        // being added.
        QTest::newRow("Basic with image and grammar audio")
            << "Basic" << "x<y" << "sentence\n\n[sound:say.mp3]" << "pic.jpg" << "say.mp3"
            << QStringList{"storeMediaFile", "storeMediaFile", "addNote"} << "Basic" << QStringList{"Front", "Back"}
            << QStringList{"x&lt;y<br><br><img src=\"pic.jpg\">", "sentence<br><br>[sound:say.mp3]"};
        // A present but empty image name counts as no image: no upload, and no <img src=""> at the
        // end of the front.
        QTest::newRow("Basic with an empty image name")
            << "Basic" << "front" << "back" << "" << ""
            << QStringList{"addNote"} << "Basic" << QStringList{"Front", "Back"} << QStringList{"front", "back"};
        // Grammar is a card type of the editor alone; the note goes out under the Basic model with
        // the sentence and its gap as the front.
        QTest::newRow("Grammar is a Basic note")
            << "Grammar" << "Er ___ nach Hause." << "geht" << "" << ""
            << QStringList{"addNote"} << "Basic" << QStringList{"Front", "Back"}
            << QStringList{"Er ___ nach Hause.", "geht"};
    }
    void saveRoads()
    {
        QFETCH(QString, cardType);
        QFETCH(QString, front);
        QFETCH(QString, back);
        QFETCH(QString, image);
        QFETCH(QString, audio);
        QFETCH(QStringList, actions);
        QFETCH(QString, model);
        QFETCH(QStringList, fieldNames);
        QFETCH(QStringList, fieldValues);

        CoordinatorRig rig;
        // Both files exist for every row, so when the Cloze row uploads nothing, that is due to
        // its card type and not to a file that could not be found.
        rig.writeMediaFile(QStringLiteral("pic.jpg"), QByteArray("jpeg bytes"));
        rig.writeMediaFile(QStringLiteral("say.mp3"), QByteArray("mp3 bytes"));
        AppCoordinator& coordinator = rig.startConnected();
        // Connecting sends requests of its own. The mark is taken after it, so the comparison
        // below covers the save alone.
        const qsizetype before = rig.anki.actions().size();

        // The image name is wrapped as present even when it is empty, which is what the row with
        // the empty name relies on. The audio name is left out when the QString is null.
        const OverlayCoordinator::SavedCard saved = await(coordinator.saveCardToAnki(
            saveRequest(cardType, front, back, QString(image), audio.isNull() ? std::nullopt : std::optional(audio))));

        // The whole list is compared, so the order counts as well: the uploads must precede
        // addNote, because the note's fields cite the names under which the files were stored.
        QCOMPARE(rig.actionsSince(before), actions);
        QCOMPARE(rig.anki.addedNotes().size(), 1);
        const StubAnkiConnect::Note note = rig.anki.addedNotes().first();
        QCOMPARE(saved.noteId, note.id);
        // A notice would mean that the note was saved with something left out; a complete card
        // carries none.
        QCOMPARE(saved.notice, std::nullopt);
        QCOMPARE(note.model, model);
        QCOMPARE(note.deck, QStringLiteral("Default"));
        // Compares the fields a row lists; a further field in the note would go unnoticed here.
        for (int i = 0; i < fieldNames.size(); ++i)
            QCOMPARE(note.fields.value(fieldNames[i]), fieldValues[i]);
        // With these options Anki itself refuses a duplicate, and it looks for one within the deck
        // instead of the whole collection. The save therefore has to be ready for an error answer
        // to addNote, as failedSaveReportsTheErrorAndKeepsTheVocabularyData() shows.
        const QJsonObject options = noteOf(rig.anki.requests(QStringLiteral("addNote")).first())
                                        .value(QStringLiteral("options")).toObject();
        QCOMPARE(options, (QJsonObject{{"allowDuplicate", false}, {"duplicateScope", "deck"}}));
        // Names come back in upload order, image first and sound second. No other file holds these
        // names in the stub, so they are kept unchanged, in contrast to
        // aBasicNoteCitesTheNamesAnkiStored().
        if (actions.contains(QStringLiteral("storeMediaFile"))) {
            QCOMPARE(rig.anki.storedMediaNames(), (QStringList{"pic.jpg", "say.mp3"}));
            QCOMPARE(rig.anki.storedMedia(QStringLiteral("pic.jpg")), QByteArray("jpeg bytes"));
        }
    }

    // Anki holds other files under the names the editor chose: the note
    // cites the names Anki gave the card's own, the sound reference the
    // editor wrote into the answer included.
    void aBasicNoteCitesTheNamesAnkiStored()
    {
        CoordinatorRig rig;
        rig.writeMediaFile(QStringLiteral("de_Er_geht_image.jpg"), QByteArray("jpeg bytes"));
        rig.writeMediaFile(QStringLiteral("de_Ergeht_m_audio.mp3"), QByteArray("mp3 bytes"));
        // The bytes differ from the card's own files, so these are real clashes: reusing either
        // name would show the wrong picture or play the wrong recording.
        rig.anki.addMedia(QStringLiteral("de_Er_geht_image.jpg"), QByteArray("another picture"));
        rig.anki.addMedia(QStringLiteral("de_Ergeht_m_audio.mp3"), QByteArray("another recording"));
        AppCoordinator& coordinator = rig.startConnected();

        await(coordinator.saveCardToAnki(saveRequest(QStringLiteral("Basic"), QStringLiteral("Er ___ nach Hause."),
                                                     QStringLiteral("Er geht nach Hause.\n\n[sound:de_Ergeht_m_audio.mp3]"),
                                                     QStringLiteral("de_Er_geht_image.jpg"),
                                                     QStringLiteral("de_Ergeht_m_audio.mp3"))));
        // The two files planted with addMedia() are not in this list, which is why two uploads
        // give a size of 2 and not 4.
        const QStringList stored = rig.anki.storedMediaNames();
        QCOMPARE(stored.size(), 2);
        // How a new name is formed is left to Anki, so the test asks merely that it differs and
        // then builds the expected fields from whatever name was given.
        QVERIFY(stored.at(0) != QStringLiteral("de_Er_geht_image.jpg"));
        QVERIFY(stored.at(1) != QStringLiteral("de_Ergeht_m_audio.mp3"));
        QCOMPARE(rig.anki.storedMedia(stored.at(0)), QByteArray("jpeg bytes"));
        QCOMPARE(rig.anki.storedMedia(stored.at(1)), QByteArray("mp3 bytes"));
        // The file that was there first must survive, since other notes may cite it; an upload
        // that overwrote it would pass the checks above on the note's own media.
        QCOMPARE(rig.anki.storedMedia(QStringLiteral("de_Er_geht_image.jpg")), QByteArray("another picture"));
        const StubAnkiConnect::Note note = rig.anki.addedNotes().first();
        // The tag must carry the name returned by the upload. The back needs more work: its
        // reference was typed into the text beforehand, so the old name inside [sound:...] has to
        // be replaced, not appended.
        QCOMPARE(note.fields.value(QStringLiteral("Front")),
                 QStringLiteral("Er ___ nach Hause.<br><br><img src=\"%1\">").arg(stored.at(0)));
        QCOMPARE(note.fields.value(QStringLiteral("Back")),
                 QStringLiteral("Er geht nach Hause.<br><br>[sound:%1]").arg(stored.at(1)));
    }

    // An occlusion card is made from its diagram; without one, the editor
    // says so and nothing is sent, and the save step refuses one too.
    void anOcclusionCardWithoutItsDiagramSendsNothing()
    {
        CoordinatorRig rig;
        rig.anki.addImageOcclusionModel();
        rig.setPreferences(false, QStringLiteral("Image Occlusion"));
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("a diagram's caption"));
        QVERIFY(card);
        OverlayEditorState* editor = coordinator.overlayWindow()->editorState();
        QVERIFY(editor);
        editor->chooseCardType(QStringLiteral("Image Occlusion"));
        // States the precondition: the card was opened from text, so there is no diagram. With
        // image data present the refusals below would not be tested.
        QVERIFY(!card->selectedImageData());
        const qsizetype before = rig.anki.actions().size();

        // The status is checked straight after the call, without waiting, so the refusal has to
        // come synchronously. The editor must also leave its creating state, or the user could not
        // drop a diagram and try again.
        editor->createCard();
        const QString refusal = QStringLiteral("No image to make occlusion cards from. Drop a diagram first.");
        QCOMPARE(editor->statusMessage(), std::optional<QString>(QStringLiteral("❌ ") + refusal));
        QVERIFY(!editor->isCreating());
        QVERIFY(!editor->isSuccess());
        // Goes round the editor and asks the coordinator directly. The save step makes its own
        // check, so a caller that skips the editor gets the same message, here as a typed error.
        const ImageOcclusionError error = awaitError<ImageOcclusionError>(coordinator.saveCardToAnki(
            saveRequest(QStringLiteral("Image Occlusion"), QStringLiteral("front"), QStringLiteral("back"))));
        QCOMPARE(error.kind(), ImageOcclusionError::Kind::NoImage);
        QCOMPARE(error.description(), refusal);

        // Barrier: a card saved afterwards is the first thing Anki is sent.
        await(coordinator.saveCardToAnki(saveRequest(QStringLiteral("Basic"), QStringLiteral("barrier"), QString())));
        // Keeps the two actions that write to Anki and drops the rest, so that deck queries or
        // other reads arriving in between cannot upset the comparison.
        QStringList sent;
        for (const QString& action : rig.actionsSince(before)) {
            if (action == QStringLiteral("addNote") || action == QStringLiteral("storeMediaFile"))
                sent << action;
        }
        QCOMPARE(sent, QStringList{QStringLiteral("addNote")});
        QCOMPARE(rig.anki.addedNotes().size(), 1);
        QCOMPARE(rig.anki.addedNotes().first().fields.value(QStringLiteral("Front")), QStringLiteral("barrier"));
    }

    // The front is made from the draft's second text, its pronunciation and its sound, joined by
    // single breaks: "Baum <m>" gives "Baum &lt;m&gt;<br>baʊm<br>[sound:...]". The request
    // contributes the image for the back, while its own front, "ignored", must appear nowhere in
    // the note.
    void vocabularySaveEscapesTheDraftAndConsumesIt()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        LangCardData word(QStringLiteral("Bäume"), QStringLiteral("Baum <m>"), QStringLiteral("baʊm"),
                          QStringLiteral("tree"), QStringLiteral("de"));
        word.pronunciationLocalPath = QStringLiteral("de_Baum_audio.mp3");
        rig.writeMediaFile(QStringLiteral("de_Baum_audio.mp3"), QByteArray("mp3"));
        rig.writeMediaFile(QStringLiteral("de_Baum_image.jpg"), QByteArray("jpg"));
        // Makes the word the coordinator's current draft. The save reads it from there, so this
        // has to happen before saveCardToAnki().
        coordinator.langCardWorkflow().applyLangCardData(word);
        const qsizetype before = rig.anki.actions().size();

        auto request = saveRequest(QStringLiteral("Vocabulary"), QStringLiteral("ignored"), QString(),
                                   QStringLiteral("de_Baum_image.jpg"));
        request.addStrokeOrder = true; // not for German
        await(coordinator.saveCardToAnki(request));
        // Two uploads, one for the draft's recording and one for the request's image, both ahead
        // of the note. No further addNote follows, although stroke order was asked for.
        QCOMPARE(rig.actionsSince(before), (QStringList{"storeMediaFile", "storeMediaFile", "addNote"}));
        const StubAnkiConnect::Note note = rig.anki.addedNotes().first();
        QCOMPARE(note.model, QStringLiteral("Basic (and reversed card)"));
        QCOMPARE(note.fields.value(QStringLiteral("Front")),
                 QStringLiteral("Baum &lt;m&gt;<br>baʊm<br>[sound:de_Baum_audio.mp3]"));
        QCOMPARE(note.fields.value(QStringLiteral("Back")), QStringLiteral("<img src=\"de_Baum_image.jpg\">"));
        // The draft is used up by the save. Were it kept, a later Vocabulary save without a new
        // draft would send this word again.
        QVERIFY(!coordinator.currentLangCardData());
        QVERIFY(!rig.log.contains(QStringLiteral("stroke order")));
    }

    // The stroke-order card is an extra on top of the vocabulary note. A failure there is logged
    // and must not turn the save into an error, because the main note is already wanted and valid
    // by itself.
    void chineseVocabularyWithStrokeOrderStillSavesTheNote()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        coordinator.langCardWorkflow().applyLangCardData(LangCardData(
            QStringLiteral("树"), QStringLiteral("树"), QStringLiteral("shù"), QStringLiteral("tree"), QStringLiteral("zh")));
        auto request = saveRequest(QStringLiteral("Vocabulary"), QString(), QString());
        request.addStrokeOrder = true;
        const OverlayCoordinator::SavedCard saved = await(coordinator.saveCardToAnki(request));
        // Exactly one note, and the returned id is that note's, so the failed extra leaves no
        // trace in Anki or in the result.
        QCOMPARE(rig.anki.addedNotes().size(), 1);
        QCOMPARE(saved.noteId, rig.anki.addedNotes().first().id);
        // The character data cannot be had: only the vocabulary note.
        QVERIFY(rig.log.contains(QStringLiteral("❌ Failed to generate stroke order card: ")));
        // Proves that the character data was really asked for; without this check, a save that
        // ignored the flag could be mistaken for one that tried and failed.
        QVERIFY(rig.strokeData.requests().size() >= 1);
        QVERIFY(!coordinator.currentLangCardData());
    }

    // The reading passes through two notes, and each must escape the raw text for itself. Feeding
    // the already escaped text into the second would give "a&amp;lt;b" where "a&lt;b" is expected.
    void theStrokeOrderNoteShowsTheReadingEscapedOnce()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        // The route must be in place before the save, which requests the data by the character
        // itself. One short stroke is enough for the second note to be made.
        rig.strokeData.route("GET", QStringLiteral("/npm/hanzi-writer-data@latest/树.json"),
                             StubResponse::json(QJsonObject{{"strokes", QJsonArray{"M 1 1"}}}));
        coordinator.langCardWorkflow().applyLangCardData(LangCardData(
            QStringLiteral("树"), QStringLiteral("树"), QStringLiteral("a<b & c"), QStringLiteral("tree"), QStringLiteral("zh")));
        auto request = saveRequest(QStringLiteral("Vocabulary"), QString(), QString());
        request.addStrokeOrder = true;
        await(coordinator.saveCardToAnki(request));
        const QList<StubAnkiConnect::Note> notes = rig.anki.addedNotes();
        // The vocabulary note is added first and the stroke-order note second; first() and last()
        // below depend on that order.
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.first().fields.value(QStringLiteral("Front")), QStringLiteral("树<br>a&lt;b &amp; c"));
        QCOMPARE(notes.last().fields.value(QStringLiteral("Front")), QStringLiteral("a&lt;b &amp; c"));
    }

    // The stroke-order step of a save waits on the character server; a card
    // drafted meanwhile keeps its own data when the first save ends.
    void aSlowVocabularySaveLeavesTheNextCardItsData()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        StubResponse strokes = StubResponse::json(QJsonObject{{"strokes", QJsonArray{"M 1 1"}}});
        // A held response is kept back by the stub until releaseAllHeld(), which stops the save at
        // a known point without any timing guesswork.
        strokes.held = true;
        rig.strokeData.route("GET", QStringLiteral("/npm/hanzi-writer-data@latest/树.json"), strokes);
        coordinator.langCardWorkflow().applyLangCardData(LangCardData(
            QStringLiteral("树"), QStringLiteral("树"), QStringLiteral("shù"), QStringLiteral("tree"), QStringLiteral("zh")));
        auto first = saveRequest(QStringLiteral("Vocabulary"), QString(), QString());
        first.addStrokeOrder = true;
        // The task is kept and not awaited, so the save runs on while the test changes the draft.
        // It must stay alive until it is awaited below.
        QCoro::Task<OverlayCoordinator::SavedCard> firstSave = coordinator.saveCardToAnki(first);
        // Once the request is held, the first save is certain to be inside its stroke-order step.
        // Changing the draft before that could alter what the first save reads, and the test would
        // then check something else.
        QTRY_COMPARE_WITH_TIMEOUT(rig.strokeData.heldCount(), 1, waitLimitMs);

        const LangCardData next(QStringLiteral("Haus"), QStringLiteral("Haus"), QStringLiteral("haʊs"),
                                QStringLiteral("house"), QStringLiteral("de"));
        coordinator.langCardWorkflow().applyLangCardData(next);
        rig.strokeData.releaseAllHeld();
        await(std::move(firstSave));
        // The first save may clear the draft if it is still its own. Clearing without that
        // comparison would lose Haus, and the user's next card with it.
        QCOMPARE(coordinator.currentLangCardData(), std::optional<LangCardData>(next));

        // Saving the second word shows that its draft is not merely present but complete and
        // usable, and that it is consumed in its turn.
        await(coordinator.saveCardToAnki(saveRequest(QStringLiteral("Vocabulary"), QString(), QString())));
        QCOMPARE(rig.anki.addedNotes().last().fields.value(QStringLiteral("Front")), QStringLiteral("Haus<br>haʊs"));
        QVERIFY(!coordinator.currentLangCardData());
    }

    // A spoken sentence is downloaded into the coordinator's own folder: its
    // download goes once it is in the media folder, and whatever is left
    // there goes with the coordinator.
    void downloadedRecordingsAreCleanedUp()
    {
        // Caching a recording needs no Anki, so the rig is started without waiting for a
        // connection.
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.start();
        const QString folder = coordinator.recordingsFolder();
        QVERIFY(QFileInfo(folder).isDir());
        // Three cases: a download that gets cached, a download that never is, and a file outside
        // the coordinator's folder, which is not the coordinator's to delete.
        const QString spoken = QDir(folder).filePath(QStringLiteral("tts_1.mp3"));
        const QString leftOver = QDir(folder).filePath(QStringLiteral("forvo_2.mp3"));
        const QString elsewhere = rig.env.root() + QStringLiteral("/mine.mp3");
        for (const QString& path : {spoken, leftOver, elsewhere}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("mp3");
        }
        const QString name = await(coordinator.languageWorkflows().cacheAudio(spoken, QStringLiteral("Er geht"),
                                                                           QStringLiteral("de"), QStringLiteral("f")));
        QVERIFY(QFile::exists(QDir(rig.mediaFolder()).filePath(name)));
        QVERIFY(!QFile::exists(spoken));
        // Caching copies the file to the media folder and removes the source when it lies in the
        // recordings folder. This one does not, so it must still exist afterwards.
        await(coordinator.languageWorkflows().cacheAudio(elsewhere, QStringLiteral("mine"), QStringLiteral("de"),
                                                         std::nullopt));
        QVERIFY(QFile::exists(elsewhere));
        // Destroys the coordinator while forvo_2.mp3 is still in the folder, so the removal has to
        // cope with a folder that is not empty. The reference taken above is dangling from here on
        // and must not be used.
        rig.coordinator.reset();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The media folder is emptied (it may be, at any time) between the draft
    // and the save. The card is saved all the same: a word's sound is had
    // again from where the card got it; a sound with nowhere to be had again
    // from (a spoken sentence's download goes once it is cached) is left
    // out, and the editor says so in its status line instead of the success.
    void aCardWhoseSoundLeftTheMediaFolderIsSaved_data()
    {
        // field names the note field to look at and saved is the value expected in it. status is
        // the line the editor must end on: the success text when the sound was recovered,
        // otherwise a notice.
        QTest::addColumn<QString>("cardType");
        QTest::addColumn<bool>("fromWeb"); // the word's sound can be had again
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("status");
        QTest::newRow("a word, its sound fetched again")
            << "Vocabulary" << true << "Front" << "Baum<br>baʊm<br>[sound:de_Baum_audio.mp3]"
            << "Card created successfully!";
        QTest::newRow("a word, its sound nowhere to be had")
            << "Vocabulary" << false << "Front" << "Baum<br>baʊm" << texts::cardSavedWithoutSoundNotice;
        // The sound reference must go together with the blank line before it: "Er geht nach
        // Hause.\n\n[sound:...]" is saved as plain "Er geht nach Hause.", with no trailing breaks.
        QTest::newRow("a spoken sentence") << "Grammar" << false << "Back" << "Er geht nach Hause."
                                           << texts::cardSavedWithoutCachedSoundNotice;
    }
    void aCardWhoseSoundLeftTheMediaFolderIsSaved()
    {
        QFETCH(QString, cardType);
        QFETCH(bool, fromWeb);
        QFETCH(QString, field);
        QFETCH(QString, saved);
        QFETCH(QString, status);
        CoordinatorRig rig;
        StubHttpServer web;
        const QByteArray sound("ID3 Baum, said");
        // The server offers the recording in every row. What decides whether it can be fetched
        // again is the word's pronunciationURL, set below for the fromWeb row.
        web.route("GET", QStringLiteral("/audio/baum.mp3"), StubResponse::text(sound, 200, "audio/mpeg"));
        DeckConfiguration german(QStringLiteral("Default"));
        german.targetLanguage = QStringLiteral("de");
        rig.preferences->saveDeckConfiguration(german);
        rig.setPreferences(false, cardType);
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("Er geht nach Hause."));
        QVERIFY(card);
        QCOMPARE(card->cardType(), cardType);
        OverlayEditorState* editor = coordinator.overlayWindow()->editorState();
        QVERIFY(editor);
        if (cardType == QLatin1String("Vocabulary")) {
            LangCardData word(QStringLiteral("Bäume"), QStringLiteral("Baum"), QStringLiteral("baʊm"),
                              QStringLiteral("tree"), QStringLiteral("de"));
            word.pronunciationLocalPath = QStringLiteral("de_Baum_audio.mp3");
            if (fromWeb)
                word.pronunciationURL = web.url(QStringLiteral("/audio/baum.mp3"));
            // The file has to exist when the draft is applied, as it would in real use; it
            // disappears later, between draft and save.
            rig.writeMediaFile(*word.pronunciationLocalPath, sound);
            coordinator.langCardWorkflow().applyLangCardData(word);
        } else {
            const QString name = QStringLiteral("de_Ergehtnach_m_audio.mp3");
            rig.writeMediaFile(name, sound);
            card->setFrontText(QStringLiteral("Er ___ nach Hause."));
            card->setBackText(QStringLiteral("Er geht nach Hause.\n\n[sound:%1]").arg(name));
            card->setGrammarAudioFilename(name);
        }
        // The folder itself goes, not just the file in it, so the save cannot count on the
        // directory being there either.
        QVERIFY(QDir(rig.mediaFolder()).removeRecursively());

        editor->createCard();
        // createCard() finishes asynchronously, so the final status is awaited before the other
        // states are read.
        QTRY_COMPARE_WITH_TIMEOUT(editor->statusMessage(), std::optional(status), waitLimitMs);
        // A card saved without its sound is neither a plain success nor a failure: isNotice() is
        // true and isSuccess() false, yet the note exists. The fetched word is the one row without
        // a notice.
        const bool notice = !fromWeb;
        QCOMPARE(editor->isNotice(), notice);
        QCOMPARE(editor->isSuccess(), !notice);
        QCOMPARE(rig.anki.addedNotes().size(), 1);
        QCOMPARE(rig.anki.addedNotes().first().fields.value(field), saved);
        QCOMPARE(rig.anki.storedMediaNames(), notice ? QStringList() : QStringList{"de_Baum_audio.mp3"});
        // The bytes must match what the web server sent, which rules out an empty or broken file
        // uploaded under the right name.
        if (!notice)
            QCOMPARE(rig.anki.storedMedia(QStringLiteral("de_Baum_audio.mp3")), sound);
        // The loss is logged in every row, even where the sound is then fetched again.
        QVERIFY(rig.log.contains(cardType == QLatin1String("Vocabulary")
                                     ? QStringLiteral("⚠️ Pronunciation audio is no longer in the media folder: ")
                                     : QStringLiteral("⚠️ Sentence audio is no longer in the media folder: ")));
    }

    void failedSaveReportsTheErrorAndKeepsTheVocabularyData()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        const LangCardData word(QStringLiteral("Haus"), QStringLiteral("Haus"), QStringLiteral("haʊs"),
                                QStringLiteral("house"), QStringLiteral("de"));
        coordinator.langCardWorkflow().applyLangCardData(word);
        // The queued answer goes to the next POST, so it must be set after the connection is made
        // or start-up would use it up. The word has no media, so that next request is addNote.
        rig.anki.server().enqueue("POST", QStringLiteral("/"),
                                  StubResponse::json(QJsonObject{{"result", QJsonValue::Null},
                                                                 {"error", "cannot create note because it is a duplicate"}}));
        const AnkiConnectError error = awaitError<AnkiConnectError>(
            coordinator.saveCardToAnki(saveRequest(QStringLiteral("Vocabulary"), QString(), QString())));
        QCOMPARE(error.description(), QStringLiteral("AnkiConnect error: cannot create note because it is a duplicate"));
        QVERIFY(rig.log.contains(QStringLiteral("❌ Failed to create card: AnkiConnect error: cannot create note")));
        // Keeping the draft lets the user change something and save again without looking the word
        // up anew.
        QCOMPARE(coordinator.currentLangCardData(), std::optional<LangCardData>(word));
    }

    void missingMediaFileFailsBeforeTheNote()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        // Any std::exception will do, since the point is the order of steps and not the error's
        // type. QFAIL is reached when nothing was thrown.
        try {
            await(coordinator.saveCardToAnki(saveRequest(QStringLiteral("Basic"), QStringLiteral("f"), QStringLiteral("b"),
                                                         QStringLiteral("missing.jpg"))));
            QFAIL("the save succeeded");
        } catch (const std::exception&) {
        }
        QVERIFY(rig.anki.addedNotes().isEmpty());
        // Stricter than the check above: no addNote may even have been sent, so a note citing a
        // picture Anki does not have can never come about this way.
        QVERIFY(!rig.anki.actions().contains(QStringLiteral("addNote")));
    }

    void successRefreshesTheDecksRecentCardsOnce()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        // Gives the deck a stored configuration before the save, so that the refresh of its recent
        // cards has a deck to work on.
        rig.preferences->saveDeckConfiguration(DeckConfiguration(QStringLiteral("Default")));
        const qsizetype before = rig.anki.actions().size();
        await(coordinator.saveCardToAnki(saveRequest(QStringLiteral("Basic"), QStringLiteral("f"), QStringLiteral("b"))));
        // The refresh starts once the note is added; it may already be on its way.
        QCOMPARE(rig.actionsSince(before).value(0), QStringLiteral("addNote"));
        // The full list is compared, so a second findNotes after the first pair would not match.
        // Waiting is needed because saveCardToAnki() returns without waiting for the refresh.
        QTRY_COMPARE_WITH_TIMEOUT(rig.actionsSince(before), (QStringList{"addNote", "findNotes", "notesInfo"}), waitLimitMs);
        // One card, because the stub's collection was empty before this save.
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(QStringLiteral("✅ [RecentCards] Successfully cached 1 recent cards")), waitLimitMs);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included at the end, after the
// full class definition.
CARDORA_TEST(CoordinatorSaveTest)
#include "CoordinatorSaveTest.moc"
