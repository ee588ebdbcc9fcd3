/*
 * Drives a LangCardWorkflow from the word a user picked to a finished, dropped or saved card,
 * against a stubbed backend. The Rig wires the draft, AI and pronunciation services to that
 * backend and to one temporary media folder, and hands the workflow a fake editor and a fake
 * player. A test queues its replies first, then awaits the workflow, and at the end compares the
 * editor's recorded state, the requests the backend saw and the files left behind. Tests of a card
 * that changes midway hook into the server's signals, so the change falls between a request and
 * its answer.
 */
#include "AsyncWait.h"
#include "CardServicesRig.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"

#include "ai/AIService.h"
#include "base/Errors.h"
#include "language_cards/LangCardEditor.h"
#include "language_cards/LangCardService.h"
#include "language_cards/LangCardWorkflow.h"
#include "language_cards/PronunciationService.h"
#include "language_cards/StrokeOrderService.h"
#include "language_cards/VocabularyNoteSaver.h"
#include "platform/AudioPlayer.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>

#include <array>
#include <optional>

using namespace cardora;
using namespace cardora::test;

namespace {

// The card editor as the workflow sees it, recording every write in order.
struct FakeEditor : LangCardEditor {
    bool card = true;
    // The card object; a new card may take the storage of one that is gone.
    std::array<std::optional<QObject>, 2> cards;
    // Index in cards of the card now shown; the other entry stays empty.
    int slot = 0;
    QString type = "Vocabulary";
    std::optional<QString> warning, error, translation, aiType;
    bool generating = false;
    bool pendingPicker = false;
    bool aiMark = false;
    std::optional<QPair<QString, QString>> content;
    // One entry per setter call. The flag and error setters log a different word for on and off,
    // so a list of these shows both the order and the direction of a change.
    QStringList writes;

    bool hasCard() const override { return card; }
    FakeEditor() { cards[0].emplace(); }
    // The user dismissed the card and captured another.
    void replaceCard(bool sameAddress)
    {
        // Destroying the old object first clears any QPointer to it, even when the new card is
        // then built in the same storage. A plain address could not tell the two apart.
        cards[slot].reset();
        if (!sameAddress)
            slot = 1 - slot;
        cards[slot].emplace();
    }
    // The QPointer becomes null once this card is destroyed, which lets a holder notice that its
    // card is gone.
    QPointer<const QObject> cardIdentity() const override { return QPointer<const QObject>(&*cards[slot]); }
    QString cardType() const override { return type; }
    void setCharacterLimitWarning(const std::optional<QString>& v) override { warning = v; writes << "warning"; }
    void setIsGenerating(bool v) override { generating = v; writes << (v ? "generating" : "done"); }
    void setAiError(const std::optional<QString>& v) override { error = v; writes << (v ? "error" : "no error"); }
    void setTranslation(const std::optional<QString>& v) override { translation = v; writes << "translation"; }
    void setIsPendingImagePicker(bool v) override { pendingPicker = v; writes << (v ? "picker" : "no picker"); }
    void setAiGeneratedCardType(const std::optional<QString>& v) override { aiType = v; writes << "ai type"; }
    void updateContent(const QString& front, const QString& back) override { content = {{front, back}}; writes << "content"; }
    void markAIGenerated(bool v) override { aiMark = v; writes << "ai mark"; }
    QRectF frame() const override { return QRectF(800, 300, 500, 400); }
};

// Plays nothing; refuses a file that is not there, as the real one does.
struct FakePlayer : AudioPlayer {
    // Paths accepted by play(), in order; a refused file is not listed.
    QStringList played;
    void play(const QString& path) override
    {
        // Throwing here lets a test see how the workflow handles a player that fails.
        if (!QFile::exists(path))
            throw PlatformError("No such file or directory: " + path);
        played << path;
    }
    void stop() override {}
    bool isPlaying() const override { return false; }
};

// The length is given because the data holds a zero byte; without it the array would end after the
// first 4 bytes.
const QByteArray recording = QByteArray("ID3\x04\x00 recording", 14);

// Everything one test needs, built in the constructor: a "Deutsch" deck set to German, the
// backend's handlers and a workflow ready to start.
struct Rig : CardServicesRig {
    FakeEditor editor;
    // Counts calls of the player factory, which shows whether a player is made only when needed
    // and then reused.
    int playersMade = 0;
    // Not owned: it points into the unique_ptr given to the workflow, stays null until a player is
    // made and is valid only while that player lives.
    FakePlayer* player = nullptr;
    // Shared with the draft service, so a test can still change its download limits after the
    // workflow is built.
    std::shared_ptr<PronunciationService> pronunciation;
    // Declared after editor, which it is built on, so it is destroyed before the editor is.
    std::unique_ptr<LangCardWorkflow> workflow;
    QStringList requestTypes;
    // Each reply is used once, front first, so a test queues one for every request it expects to
    // be answered.
    std::deque<StubResponse> aiReplies, pronunciationReplies;

    explicit Rig(bool signIn = true)
        : CardServicesRig(signIn)
    {
        // Only the deck named "Deutsch" gets a language here; a draft for another deck name finds
        // none.
        DeckConfiguration german("Deutsch");
        german.targetLanguage = "de";
        preferences.saveDeckConfiguration(german);
        // The address answerRecording() hands out leads to this route, so a download returns the
        // bytes of recording.
        speech.backend().server().route("GET", "/audio/haus.mp3", StubResponse::text(recording, 200, "audio/mpeg"));
        // Answers by request type, so the order of the two requests is seen.
        speech.backend().setFunctionHandler([this](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
            const QString type = request.json().value("requestType").toString();
            requestTypes << type;
            // Every type but "pronunciation" draws from aiReplies, so "lang_card" and "base_form"
            // requests share one queue.
            auto& queue = type == "pronunciation" ? pronunciationReplies : aiReplies;
            if (queue.empty())
                return std::nullopt;
            StubResponse next = queue.front();
            queue.pop_front();
            return next;
        });

        // Built on the same folder as media, so a test can look up by file name what the services
        // stored.
        MediaCacheService cache(media.path());
        pronunciation = std::make_shared<PronunciationService>(speech.service(), speech.temporary.path());
        // The draft service gets an AIService of its own, separate from the one the workflow
        // receives below.
        auto ownAi = std::make_shared<AIService>(speech.service(), preferences, analytics);
        LangCardWorkflow::Services services;
        services.langCardService = std::make_shared<LangCardService>(ownAi, pronunciation, cache);
        services.aiService = std::make_shared<AIService>(speech.service(), preferences, analytics);
        services.preferences = &preferences;
        services.mediaCache = cache;
        services.makeAudioPlayer = [this] {
            ++playersMade;
            auto made = std::make_unique<FakePlayer>();
            // The raw pointer is taken before ownership leaves with the return value.
            player = made.get();
            return made;
        };
        // The path names no program, so a test can open an image search and check its window
        // controller without a real browser.
        services.browserLaunch = {"/nonexistent/cardora-browser", {}, QUrl("https://images.example")};
        workflow = std::make_unique<LangCardWorkflow>(std::move(services), editor);
    }

    // Queues a reply with the text at choices[0].message.content. It also serves base-form
    // requests, as those read the same queue.
    void answerLangCard(const QString& content)
    {
        aiReplies.push_back(StubResponse::json(
            QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}}));
    }
    // Queues the answer to a recording search: a link to the stubbed file and a language code. The
    // download itself is a second request to the same server.
    void answerRecording(const QString& code = "de")
    {
        pronunciationReplies.push_back(StubResponse::json(
            QJsonObject{{"pathmp3", speech.backend().server().url("/audio/haus.mp3").toString()}, {"code", code}}));
    }
    // Bodies of the recorded calls of one request type, in the order of the backend's log; empty
    // when there was none.
    QList<QJsonObject> bodies(const QString& type) const
    {
        QList<QJsonObject> out;
        for (const auto& call : speech.account.backend.functionCalls())
            if (call.json().value("requestType").toString() == type)
                out << call.json();
        return out;
    }
};

} // namespace

// Each test that runs a workflow builds a fresh Rig, so replies, files and editor state do not
// carry over from one test to the next.
class LangCardWorkflowTest : public QObject {
    Q_OBJECT

private slots:
    void aWordBecomesAVocabularyCardWithItsRecording()
    {
        Rig rig;
        rig.answerLangCard("BASE: Haus\nIPA: haʊs\nTRANSLATION: house");
        rig.answerRecording();
        LogCapture log;
        await(rig.workflow->startLangCardGeneration("  Häuser\n", "Deutsch"));

        // The AI is asked first, then the recording of the base form.
        QCOMPARE(rig.requestTypes, (QStringList{"lang_card", "pronunciation"}));
        // The word is sent without the spaces and line break around it, but still in the plural
        // the user picked.
        QCOMPARE(rig.bodies("lang_card").first(),
                 (QJsonObject{{"requestType", "lang_card"},
                              {"payload", QJsonObject{{"word", "Häuser"}, {"languageCode", "de"},
                                                      {"languageName", "German"}, {"phoneticFormat", "IPA"}}}}));
        // The recording is searched for "Haus", the base form from the AI's answer, not for
        // "Häuser". The gender "m" comes back in the file name below.
        QCOMPARE(rig.bodies("pronunciation").first(),
                 (QJsonObject{{"requestType", "pronunciation"},
                              {"payload", QJsonObject{{"word", "Haus"}, {"languageCode", "de"}, {"gender", "m"},
                                                      {"countryCode", "DE"}}}}));

        // The front joins base form, phonetics and audio marker by line breaks. The back is empty
        // because the translation goes through its own setter.
        QCOMPARE(rig.editor.content, (QPair<QString, QString>{"Haus\nhaʊs\n[Audio: de_Haus_m_audio.mp3]", ""}));
        QCOMPARE(rig.editor.translation, "house");
        QCOMPARE(rig.editor.aiType, "Vocabulary");
        QVERIFY(rig.editor.aiMark);
        QVERIFY(rig.editor.pendingPicker);
        QVERIFY(!rig.editor.generating);
        // The whole sequence is fixed: "done" ends the generating state before any content is
        // written, and "picker" comes last, when the card is complete.
        QCOMPARE(rig.editor.writes,
                 (QStringList{"warning", "generating", "no error", "done", "no error", "content", "ai mark", "ai type",
                              "translation", "picker"}));
        QCOMPARE(rig.workflow->currentGenerationCardType(), std::nullopt);
        QCOMPARE(QFile(rig.media.filePath("de_Haus_m_audio.mp3")).size(), recording.size());

        // The recording plays once, from the media folder.
        QCOMPARE(rig.player->played, QStringList{rig.media.filePath("de_Haus_m_audio.mp3")});
        QVERIFY(log.contains("🔊 Playing pronunciation audio: de_Haus_m_audio.mp3"));

        const LangCardData& data = *rig.workflow->currentLangCardData();
        QCOMPARE(data.originalWord, "Häuser");
        QCOMPARE(data.baseForm, "Haus");
        QCOMPARE(data.languageCode, "de");
        QCOMPARE(data.pronunciationLocalPath, "de_Haus_m_audio.mp3");
        // Its download stays where the card knows it: the media folder may
        // be emptied before the card is saved.
        QVERIFY(data.pronunciationURL.has_value() && data.pronunciationURL->isLocalFile());
        QCOMPARE(readFile(data.pronunciationURL->toLocalFile()), recording);
        QCOMPARE(data.imageLocalPath, std::nullopt);
        // As long as the card has not been consumed by a save, the pending data equals the current
        // data.
        QCOMPARE(rig.workflow->pendingLangCardData(), rig.workflow->currentLangCardData());
    }

    // A recording that cannot be had, because it is not found or its
    // download trickles past the limit, leaves a card without it.
    void withoutARecordingTheCardSaysNone_data()
    {
        QTest::addColumn<bool>("trickles");
        QTest::newRow("no recording found") << false;
        QTest::newRow("the recording trickles") << true;
    }
    void withoutARecordingTheCardSaysNone()
    {
        QFETCH(bool, trickles);
        Rig rig;
        rig.answerLangCard("BASE: Haus\nIPA: haʊs\nTRANSLATION: house");
        if (trickles) {
            // 4000 bytes stay below the cap of 4096 set further down, so it is the time, not the
            // size, that ends this download.
            StubResponse slow = StubResponse::text(QByteArray(4000, 'x'), 200, "audio/mpeg");
            slow.trickleMs = 20;
            rig.speech.backend().server().route("GET", "/audio/slow.mp3", slow);
            rig.pronunciationReplies.push_back(StubResponse::json(QJsonObject{
                {"pathmp3", rig.speech.backend().server().url("/audio/slow.mp3").toString()}, {"code", "de"}}));
            // The whole limit grows with the cap: a small one ends the trickle soon.
            rig.pronunciation->setDownloadLimits(300, 4096);
        } else {
            rig.pronunciationReplies.push_back(StubResponse::json(QJsonObject{{"error", "Not found"}}, 404));
        }
        await(rig.workflow->startLangCardGeneration("Haus", "Deutsch"));
        // The audio line is kept and says "none", so the front has three lines with or without a
        // recording.
        QCOMPARE(rig.editor.content->first, "Haus\nhaʊs\n[Audio: none]");
        // No player is made at all when there is nothing to play.
        QCOMPARE(rig.playersMade, 0);
        QVERIFY(rig.workflow->currentLangCardData());
        QCOMPARE(rig.workflow->currentLangCardData()->pronunciationURL, std::nullopt);
        // The card can be saved: its data is there.
        QVERIFY(rig.workflow->pendingLangCardData());
    }

    void aDeckWithoutLanguageSendsNothing()
    {
        Rig rig;
        // The Rig saved no configuration for "Unknown", so the draft stops at the language lookup,
        // before any request.
        await(rig.workflow->startLangCardGeneration("Haus", "Unknown"));
        QCOMPARE(rig.editor.error,
                 "No target language configured for deck 'Unknown'. Please configure it in Settings → Deck RAG.");
        QVERIFY(!rig.editor.generating);
        QVERIFY(rig.speech.backend().functionCalls().isEmpty());
    }

    void theCharacterLimitWarningFollowsTheText()
    {
        Rig rig;
        rig.answerLangCard("BASE: a\nIPA: a\nTRANSLATION: a");
        rig.answerLangCard("BASE: a\nIPA: a\nTRANSLATION: a");
        // 2001 characters are one over the limit and bring the warning; the 2000 in the second
        // draft lie exactly on it and must clear the warning again.
        await(rig.workflow->startLangCardGeneration(QString(2001, u'a'), "Deutsch"));
        QCOMPARE(rig.editor.warning, "Text exceeds 2000 characters. Only the first 2000 characters will be used.");
        QCOMPARE(rig.bodies("lang_card").size(), 1); // still drafted
        await(rig.workflow->startLangCardGeneration(QString(2000, u'a'), "Deutsch"));
        QCOMPARE(rig.editor.warning, std::nullopt);
    }

    void aCardTypeChangedWhileWaitingDropsTheDraft()
    {
        Rig rig;
        StubResponse late = StubResponse::json(QJsonObject{
            {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", "BASE: Haus\nIPA: x\nTRANSLATION: y"}}}}}}});
        // A held reply waits until releaseHeld(), which gives the test a moment in the middle of
        // the draft.
        late.held = true;
        rig.aiReplies.push_back(late);
        rig.answerRecording();
        // Opened before the draft starts, so that the end of the test can show that dropping the
        // draft closes this window.
        rig.workflow->openBrowserWindow("Haus");
        QVERIFY(rig.workflow->browserWindowController());
        bool switched = false;
        StubHttpServer& server = rig.speech.backend().server();
        connect(&server, &StubHttpServer::requestHeld, this, [&](const StubRequest& r) {
            if (r.json().value("requestType") == "lang_card") {
                // The type has to change before the reply is released; the other way round, the
                // draft might be finished under the old type.
                rig.editor.type = "Basic";
                switched = true;
                server.releaseHeld();
            }
        });
        await(rig.workflow->startLangCardGeneration("Haus", "Deutsch"));
        QVERIFY(switched);
        QCOMPARE(rig.editor.content, std::nullopt);
        QVERIFY(!rig.editor.generating);
        // A dropped draft is no failure: the editor gets neither content nor an error.
        QCOMPARE(rig.editor.error, std::nullopt);
        QCOMPARE(rig.workflow->browserWindowController(), nullptr);
        QCOMPARE(rig.workflow->currentGenerationCardType(), std::nullopt);
        QCOMPARE(rig.workflow->currentLangCardData(), std::nullopt);
    }

    void aDraftForAnEarlierCardIsNotWrittenIntoTheNext_data()
    {
        // With the same address, comparing plain pointers would take the new card for the old one;
        // the second row covers that case.
        QTest::addColumn<bool>("sameAddress");
        QTest::newRow("new card elsewhere") << false;
        QTest::newRow("new card where the old one was") << true;
    }

    void aDraftForAnEarlierCardIsNotWrittenIntoTheNext()
    {
        QFETCH(bool, sameAddress);
        Rig rig;
        rig.answerLangCard("BASE: Haus\nIPA: x\nTRANSLATION: y");
        rig.answerRecording();
        connect(&rig.speech.backend().server(), &StubHttpServer::requestReceived, this, [&](const StubRequest& r) {
            // Without this check a request for the recording would replace the card a second time
            // and open another window.
            if (r.json().value("requestType") != "lang_card")
                return;
            rig.editor.replaceCard(sameAddress);
            rig.workflow->openBrowserWindow("Baum"); // the new card's image search
        });
        await(rig.workflow->startLangCardGeneration("Haus", "Deutsch"));
        QCOMPARE(rig.editor.content, std::nullopt);
        QCOMPARE(rig.workflow->currentLangCardData(), std::nullopt);
        // Here the window must survive, unlike after a change of card type, because it belongs to
        // the new card.
        QVERIFY(rig.workflow->browserWindowController());
        QCOMPARE(rig.workflow->browserWindowController()->searchQuery(), "Baum");
        // No card knows the dropped draft's recording: its download goes.
        QCOMPARE(rig.speech.temporaryFiles(), QStringList());
    }

    // The media folder is emptied (its header says it may be, at any time)
    // between the draft and the save: the note gets the word's sound all the
    // same, had again from the card's download, which goes once no card
    // knows it any more.
    void aCardIsSavedWithItsSoundAfterTheMediaFolderWasEmptied()
    {
        Rig rig;
        StubAnkiConnect anki;
        anki.addDeck("Deutsch");
        MediaCacheService cache(rig.media.path());
        // The saver works on the Rig's media folder, the same one the draft stored its recording
        // in.
        const VocabularyNoteSaver saver(AnkiConnectService(anki.url(), rig.media.path()),
                                        StrokeOrderService(QUrl("http://127.0.0.1:9/"), cache), rig.media.path());
        rig.answerLangCard("BASE: Haus\nIPA: haʊs\nTRANSLATION: house");
        rig.answerRecording();
        await(rig.workflow->startLangCardGeneration("Häuser", "Deutsch"));
        QCOMPARE(rig.workflow->currentLangCardData()->pronunciationLocalPath, "de_Haus_m_audio.mp3");

        // This removes the folder itself along with its files, so saving has to bring back both.
        QVERIFY(QDir(rig.media.path()).removeRecursively());
        const VocabularyNoteSaver::Saved saved =
            await(saver.saveCard(*rig.workflow->currentLangCardData(), "Deutsch", std::nullopt, false));
        QCOMPARE(saved.notice(), std::nullopt);
        QCOMPARE(anki.addedNotes().size(), 1);
        // The note's field is HTML: each line break of the front becomes <br>, and the audio
        // marker becomes a sound tag with the same file name.
        QCOMPARE(anki.addedNotes().first().fields.value("Front"), "Haus<br>haʊs<br>[sound:de_Haus_m_audio.mp3]");
        QCOMPARE(anki.storedMedia("de_Haus_m_audio.mp3"), recording);
        QCOMPARE(readFile(rig.media.filePath("de_Haus_m_audio.mp3")), recording);
        // Still one request after the save: the sound was copied from the card's own download, not
        // fetched again.
        QCOMPARE(rig.speech.backend().server().requestCount("/audio/haus.mp3"), 1);

        // Saved, the card still waits for its picture; a new card forgets it.
        rig.workflow->consumeLangCardData(rig.workflow->currentLangCardDraft());
        QCOMPARE(rig.speech.temporaryFiles().size(), 1);
        rig.workflow->forgetLangCardData();
        QCOMPARE(rig.speech.temporaryFiles(), QStringList());
    }

    void aFailedDraftShowsItsReasonAndKeepsTheLastCard()
    {
        Rig rig;
        rig.answerLangCard("BASE: Haus\nIPA: haʊs\nTRANSLATION: house");
        rig.answerRecording();
        await(rig.workflow->startLangCardGeneration("Haus", "Deutsch"));
        // Copied out before the second draft, so the later comparison is with the first card's
        // data even if the workflow's own data changes.
        const auto previous = rig.workflow->currentLangCardData();

        // Only an AI reply is queued, since a draft that fails at this step never gets a base form
        // to search a recording for.
        rig.aiReplies.push_back(StubResponse::json(QJsonObject{{"error", "boom"}}, 500));
        await(rig.workflow->startLangCardGeneration("Baum", "Deutsch"));
        QVERIFY(rig.editor.error.has_value());
        QVERIFY(!rig.editor.generating);
        QCOMPARE(rig.workflow->currentLangCardData(), previous);
        QCOMPARE(rig.workflow->currentGenerationCardType(), std::nullopt);
    }

    void nobodySignedInGetsTheSignInSentenceAndNoRequest()
    {
        // False leaves the Rig without a signed-in user. No reply is queued, because the check has
        // to stop the draft before a request goes out.
        Rig rig(false);
        await(rig.workflow->startLangCardGeneration("Haus", "Deutsch"));
        QCOMPARE(rig.editor.error, "Please sign in to use AI features. Go to Settings to create an account.");
        QVERIFY(rig.speech.backend().functionCalls().isEmpty());
    }

    void theImageSearchUsesTheFirstFormOfAPair_data()
    {
        QTest::addColumn<QString>("baseForm");
        QTest::addColumn<QString>("search");
        QTest::newRow("aspect pair") << "делать/сделать" << "делать";
        QTest::newRow("no slash") << "das Haus" << "das Haus";
        QTest::newRow("space before the slash stays") << "gehen /gegangen" << "gehen ";
        QTest::newRow("leading slash") << "/x" << "x";
        QTest::newRow("only slashes") << "//" << "//";
    }

    // The search text is the first non-empty part between slashes, with its spaces kept: "/x"
    // skips the empty part and gives "x". "//" has no such part and comes back unchanged.
    void theImageSearchUsesTheFirstFormOfAPair()
    {
        QFETCH(QString, baseForm);
        QFETCH(QString, search);
        QCOMPARE(LangCardWorkflow::imageSearchText(baseForm), search);
    }

    void theImageSearchOpensBesideTheEditorForThePendingCard()
    {
        Rig rig;
        LogCapture log;
        // Without pending data the call only logs a warning and opens no window.
        rig.workflow->openImageSearchBrowser();
        QVERIFY(log.contains("⚠️ No pending Lang card data"));
        QCOMPARE(rig.workflow->browserWindowController(), nullptr);

        LangCardData data("делать", "делать/сделать", "x", "to do", "ru");
        // Puts a card into the editor without asking the AI, and so also raises the picker flag
        // that the next call clears.
        rig.workflow->applyLangCardData(data);
        QVERIFY(rig.editor.pendingPicker);
        rig.workflow->openImageSearchBrowser();
        QVERIFY(!rig.editor.pendingPicker);
        SimpleBrowserWindowController* browser = rig.workflow->browserWindowController();
        QVERIFY(browser);
        QCOMPARE(browser->searchQuery(), "делать");
        // The editor's frame starts at (800, 300), so the window starts 620 to the left of it,
        // with a y that is 50 smaller.
        QCOMPARE(browser->frame().origin, QPointF(180, 250));

        // A second search replaces the first window.
        rig.workflow->openBrowserWindow("Baum");
        QCOMPARE(rig.workflow->browserWindowController()->searchQuery(), "Baum");
        rig.workflow->closeBrowserWindow();
        QCOMPARE(rig.workflow->browserWindowController(), nullptr);
    }

    void grammarAudioPlaysFromTheMediaFolderThroughOnePlayer()
    {
        Rig rig;
        LogCapture log;
        // The fake player throws for this file. The workflow logs the failure instead of passing
        // it on, and the "Playing" line must not appear for a file that never played.
        rig.workflow->playGrammarAudio("missing.mp3");
        QVERIFY(log.contains("⚠️ [TTS] Failed to play audio: No such file or directory: "));
        QVERIFY(!log.contains("🔊 [TTS] Playing grammar card audio: missing.mp3"));

        QFile sound(rig.media.filePath("de_Ichhabe_m_audio.mp3"));
        // Written straight into the media folder, and closed before playing so that the file is
        // complete on disk.
        QVERIFY(sound.open(QIODevice::WriteOnly));
        sound.write(recording);
        sound.close();
        rig.workflow->playGrammarAudio("de_Ichhabe_m_audio.mp3");
        rig.workflow->playGrammarAudio("de_Ichhabe_m_audio.mp3");
        QVERIFY(log.contains("🔊 [TTS] Playing grammar card audio: de_Ichhabe_m_audio.mp3"));
        // Three calls share one player: the one made for the missing file is used again for the
        // two that succeed, and only those two are in its list.
        QCOMPARE(rig.playersMade, 1);
        QCOMPARE(rig.player->played.size(), 2);
    }

    void baseFormsComeFromTheAi()
    {
        Rig rig;
        // The spaces and the line break around the answer must be gone from the result.
        rig.answerLangCard("  gehen \n");
        LogCapture log;
        // Of these 2500 characters the request carries the first 2000, while the log line below
        // holds the word in full.
        const QString word = QString(2500, u'g');
        QCOMPARE(await(rig.workflow->requestBaseForm(word, "de")), "gehen");
        QCOMPARE(rig.bodies("base_form").first(),
                 (QJsonObject{{"requestType", "base_form"},
                              {"payload", QJsonObject{{"word", QString(2000, u'g')}, {"languageCode", "de"},
                                                      {"languageName", "German"}}}}));
        QVERIFY(log.contains("🔤 Extracting base form for: '" + word + "' in de"));
        QVERIFY(log.contains("✅ Base form extracted: 'gehen'"));
    }

    void baseFormsNeedASignedInUser()
    {
        Rig rig(false);
        // With no card involved, the refusal reaches the caller as an exception, whereas
        // startLangCardGeneration() writes the same sentence into the editor.
        const auto error = awaitError<UserFacingError>(rig.workflow->requestBaseForm("ging", "de"));
        QCOMPARE(error.description(), "Please sign in to use AI features. Go to Settings to create an account.");
        QVERIFY(rig.speech.backend().functionCalls().isEmpty());
    }
};

CARDORA_TEST(LangCardWorkflowTest)
#include "LangCardWorkflowTest.moc"
