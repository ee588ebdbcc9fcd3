/*
 * Runs the AI client against a stub backend and a stub analytics server and checks both ends: what
 * the caller gets, and what the servers received. A test usually builds a Rig, waits for settle(),
 * queues the backend's replies, starts a request and awaits its result or its error. It then reads
 * the sent payload, the number of calls, the log and the analytics events. Events arrive on their
 * own time, so a test waits for the expected number, or drains the analytics queue before it
 * claims that none was sent.
 */
#include "AINeighbourhood.h"
#include "AsyncWait.h"
#include "FakeSecretStore.h"
#include "LogCapture.h"
#include "StubBackend.h"
#include "StubHttpServer.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "ai/AnalyticsService.h"
#include "ai/FlashcardPrompts.h"
#include "base/Graphemes.h"
#include "model/PreferencesManager.h"
#include "platform/AnalyticsClient.h"
#include "platform/HttpClient.h"
#include "platform/BackendClient.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Requests are counted on this path; a count of zero shows that no AI request left the client.
const QString edgePath = QStringLiteral("/functions/v1/generate-flashcard");
// The same words are expected from a user who is signed out before sending and from a 401 answer
// of the backend.
const QString missingSignIn = QStringLiteral("Please sign in to use AI features. Go to Settings to create an account.");

// One analytics event as the server received it, taken out of the posted JSON body.
struct Event {
    QString name;
    QJsonObject properties;
};

// The AI client's neighbourhood, with what the tests read of the stubs.
struct Rig : AINeighbourhood {
    // With slowKeyring the stored session stays unread until the test calls
    // secrets->releaseReads(). The nullopt leaves the token lifetime unset, as these tests do not
    // depend on it.
    explicit Rig(User user = User::signedIn, bool slowKeyring = false)
        : AINeighbourhood({user, std::nullopt, slowKeyring})
    {
    }

    // Reads the events back from the requests the analytics server has received, so an event still
    // on its way is not in the list. The name filter leaves out the barrier of drainAnalytics()
    // and other events that are not about AI requests.
    QList<Event> aiEvents() const
    {
        QList<Event> events;
        for (const StubRequest& request : analyticsServer.requests("/capture/")) {
            const QJsonObject body = request.json();
            if (body.value("event").toString().startsWith("ai_request"))
                events.append({body.value("event").toString(), body.value("properties").toObject()});
        }
        return events;
    }

    // Barrier: an event posted now reaches the analytics server after every
    // event posted before it.
    bool drainAnalytics()
    {
        // A fresh marker for each call keeps an earlier barrier in the same test from being taken
        // for this one.
        const QString marker = QUuid::createUuid().toString();
        analyticsClient->capture(QStringLiteral("barrier"), QJsonObject{{"marker", marker}});
        // Gives false if the marker has not arrived within waitLimitMs, so callers wrap the call
        // in QVERIFY. Without this wait, a check that no event was sent could pass merely because
        // the event was still on its way.
        return QTest::qWaitFor([this, &marker] {
            for (const StubRequest& request : analyticsServer.requests("/capture/")) {
                if (request.json().value("properties").toObject().value("marker").toString() == marker)
                    return true;
            }
            return false;
        }, waitLimitMs);
    }

    // With no call yet this gives an empty object, so a comparison fails in the ordinary way
    // instead of last() being called on an empty list.
    QJsonObject lastPayload() const
    {
        const auto calls = backend.functionCalls();
        return calls.isEmpty() ? QJsonObject() : calls.last().json().value("payload").toObject();
    }
};

QJsonObject usage(qint64 prompt, qint64 completion, qint64 total)
{
    return {{"prompt_tokens", prompt}, {"completion_tokens", completion}, {"total_tokens", total}};
}
} // namespace

// Each test builds its own Rig, so the replies it queues and the requests it counts belong to it
// alone. Replies are queued before the request that uses them.
class AIServiceTest : public QObject {
    Q_OBJECT

private slots:
    void warmUpOpensTheConnectionAndNeverFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("404") << 404 << "(status: 404)";
        QTest::newRow("405") << 405 << "(status: 405)";
        // Status 0 stands for a server that does not answer at all.
        QTest::newRow("unreachable") << 0 << "⚠️ [Warm-up] Connection warm-up failed (non-critical): ";
    }

    void warmUpOpensTheConnectionAndNeverFails()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        StubHttpServer server;
        server.route("OPTIONS", edgePath, StubResponse::empty(status ? status : 200));
        // With the listener closed the connection itself fails, so the route set above, whose 200
        // only fills the gap, is not reached.
        if (!status)
            server.stopListening();
        Rig rig(Rig::User::signedOut);
        LogCapture log;
        // Awaiting without expecting an error is half of the test: a warm-up that threw would fail
        // it here, in the unreachable row too.
        await(rig.ai->warmUpConnection(server.url()));
        QVERIFY(log.contains("🔥 [Warm-up] Establishing connection to the backend's AI function..."));
        QVERIFY2(log.contains(line), qPrintable(log.lines().join('\n')));
        if (status) {
            // 404 and 405 count as success, since an HTTP answer of either kind shows that the
            // connection is open.
            QVERIFY(log.contains("✅ [Warm-up] Connection established in "));
            QCOMPARE(server.requestCount(edgePath), 1);
            const StubRequest request = server.requests().first();
            QCOMPARE(request.method, QByteArray("OPTIONS"));
            QVERIFY(request.body.isEmpty());
            // The user is signed out, so the warm-up must do without a token.
            QVERIFY(request.header("authorization").isEmpty());
        }
    }

    void warmUpWithoutAUsableUrlOnlyLogs()
    {
        Rig rig(Rig::User::signedOut);
        LogCapture log;
        await(rig.ai->warmUpConnection(QUrl()));
        // The whole log is compared, not just searched, so a second line such as the one
        // announcing the connection would fail the test. The capture starts after the Rig is built
        // to keep its start-up lines out.
        QCOMPARE(log.lines(), QStringList{"⚠️ [Warm-up] Invalid backend URL"});
    }

    void signedOutUsersGetMissingKeyAndNothingIsSent()
    {
        Rig rig(Rig::User::signedOut);
        QVERIFY(!rig.account->isAuthenticated());
        AIService& ai = *rig.ai;
        // The empty text and the blank word are deliberate: they must give missingAPIKey and not
        // emptyText, which shows that the sign-in check comes before the check of the input. The
        // list is evaluated from left to right, so each request has ended before the next starts.
        const auto checks = {
            awaitError<AIServiceError>(ai.generateFlashcard("", std::nullopt, std::nullopt, "Basic")),
            awaitError<AIServiceError>(ai.generateFlashcard("text", QString("Deck"), std::nullopt, "Cloze")),
            awaitError<AIServiceError>(ai.generateLangCard(" ", "de")),
            awaitError<AIServiceError>(ai.extractBaseForm("gehen", "de")),
            awaitError<AIServiceError>(ai.validateGrouping("a", "b")),
        };
        for (const AIServiceError& error : checks) {
            QCOMPARE(error.kind(), AIServiceError::Kind::missingAPIKey);
            QCOMPARE(error.description(), missingSignIn);
        }
        QCOMPARE(rig.backend.server().requestCount(edgePath), 0);
    }

    // A keyring slow to answer at start: a draft asked before the stored
    // session is read waits for it, and only then is a user signed out.
    void aDraftWaitsForTheStoredSession_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }
    void aDraftWaitsForTheStoredSession()
    {
        QFETCH(bool, signedIn);
        Rig rig(signedIn ? Rig::User::signedIn : Rig::User::signedOut, true);
        // Holds for the signed-in row too, because the keyring has not yet given up its session.
        QVERIFY(!rig.account->isAuthenticated());
        rig.backend.enqueueCompletion("QUESTION: What is a cell?\nANSWER: The unit of life");
        // The task is kept and not awaited here. A QCoro task starts running when it is called, so
        // the draft is already waiting when the reads are released; awaiting it before
        // releaseReads() would block the test.
        QCoro::Task<AIService::Flashcard> draft = rig.ai->generateFlashcard("cells", std::nullopt, std::nullopt, "Basic");
        rig.secrets->releaseReads();
        if (signedIn) {
            QCOMPARE(await(std::move(draft)).question, QStringLiteral("What is a cell?"));
        } else {
            QCOMPARE(awaitError<AIServiceError>(std::move(draft)).kind(), AIServiceError::Kind::missingAPIKey);
            // The completion queued above stays unused in this row.
            QCOMPARE(rig.backend.server().requestCount(edgePath), 0);
        }
    }

    void emptyInputIsRefusedBeforeSending()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // The user must be signed in here, or the sign-in check would answer first.
        // validateGrouping is left out because it accepts an empty label, as
        // baseFormAndGroupingRequests shows.
        for (const auto& error : {awaitError<AIServiceError>(rig.ai->generateFlashcard(" \n\t ", std::nullopt, std::nullopt, "Basic")),
                                  awaitError<AIServiceError>(rig.ai->generateLangCard("\n", "de")),
                                  awaitError<AIServiceError>(rig.ai->extractBaseForm("  ", "de"))}) {
            QCOMPARE(error.kind(), AIServiceError::Kind::emptyText);
            QCOMPARE(error.description(), QStringLiteral("No text provided for flashcard generation"));
        }
        QCOMPARE(rig.backend.server().requestCount(edgePath), 0);
    }

    void flashcardRequestCarriesSessionKeyAndPrompts()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // The chatty first line must be skipped: the card starts at the QUESTION label.
        rig.backend.enqueueCompletion("Sure!\nQUESTION: What is a cell?\nANSWER: The unit of life", usage(10, 5, 15));
        // The blanks around the word must reach the backend unchanged, both in the text field and
        // at the end of the user prompt. Blanks matter only when deciding whether the text is
        // empty.
        const QString text = "  " + QStringLiteral("cells") + "\n";
        const auto card = await(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Basic"));
        QCOMPARE(card.question, QStringLiteral("What is a cell?"));
        QCOMPARE(card.answer, QStringLiteral("The unit of life"));

        const auto calls = rig.backend.functionCalls();
        QCOMPARE(calls.size(), 1);
        const StubRequest& call = calls.first();
        QCOMPARE(call.method, QByteArray("POST"));
        QVERIFY(call.header("authorization").startsWith("Bearer "));
        // mid(7) skips the seven characters of "Bearer " and leaves the token itself.
        QVERIFY(rig.backend.isValidAccessToken(QString::fromUtf8(call.header("authorization").mid(7))));
        QCOMPARE(call.header("apikey"), rig.backend.anonKey().toUtf8());
        QCOMPARE(call.header("content-type"), QByteArray("application/json"));

        const QJsonObject body = call.json();
        // QJsonObject gives its keys in sorted order, so this list does not depend on how the
        // client built the body. It also fails on any additional key.
        QCOMPARE(body.keys(), (QStringList{"payload", "requestType"}));
        QCOMPARE(body.value("requestType").toString(), QStringLiteral("flashcard"));
        // A missing deck is sent as an explicit null, not left out. The whole payload is compared,
        // so a new field must be added here as well.
        const QJsonObject expected{
            {"text", text},
            {"deckName", QJsonValue::Null},
            {"cardType", "Basic"},
            {"customSystemPrompt", FlashcardPrompts::systemPrompt("Basic", {}, false)},
            {"customUserPrompt", FlashcardPrompts::userPromptText() + text},
            {"useCustomPrompts", true},
        };
        QCOMPARE(body.value("payload").toObject(), expected);
    }

    void deckContextComesFromTheGivenOrStoredConfiguration()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // The stored and the given configuration share one deck name, so only the rule of
        // precedence decides which instructions reach the prompt.
        DeckConfiguration stored("Lang::German");
        stored.prompt = "Stored instructions";
        rig.preferences->saveDeckConfiguration(stored);

        DeckConfiguration given("Lang::German");
        given.prompt = "Keep it short";
        given.sampleCards = {SampleCard{QUuid::createUuid(), "Sample Q", "Sample A", std::nullopt}};
        given.cachedRecentCards = {SampleCard{QUuid::createUuid(), "Recent Q", "Recent A", 42}};

        // One reply for each of the three drafts below; each draft reads lastPayload() before the
        // next is started.
        for (int i = 0; i < 3; ++i)
            rig.backend.enqueueCompletion("QUESTION: q\nANSWER: a");
        const QString text = QStringLiteral("deck");
        // The last argument asks for a fresh draft, so the call goes to the backend whatever the
        // cache holds, and lastPayload() is surely the one it sent.
        await(rig.ai->generateFlashcard(text, QString("Lang::German"), given, "Cloze", false, {}, {}, true));
        const QString withGiven = rig.lastPayload().value("customSystemPrompt").toString();
        // The deck context must stand between the last cloze rule and the output format. The match
        // spans both neighbours, so it checks the place as well as the content.
        QVERIFY(withGiven.contains("- 1–2 clozes maximum per item.\n\n" + given.buildDeckContext() + "\nOUTPUT FORMAT (STRICT):"));
        QVERIFY(withGiven.contains("Keep it short") && withGiven.contains("Q: Sample Q") && withGiven.contains("Q: Recent Q"));
        QVERIFY(!withGiven.contains("Stored instructions"));
        QCOMPARE(rig.lastPayload().value("deckName").toString(), QStringLiteral("Lang::German"));

        // Without a given configuration the one saved under the deck name is used.
        await(rig.ai->generateFlashcard(text, QString("Lang::German"), std::nullopt, "Basic", false, {}, {}, true));
        QCOMPARE(rig.lastPayload().value("customSystemPrompt").toString(),
                 FlashcardPrompts::systemPrompt("Basic", stored.buildDeckContext(), false));

        // A deck with nothing saved gets the same system prompt as no deck at all, yet its name is
        // still passed in.
        await(rig.ai->generateFlashcard(text, QString("Unconfigured"), std::nullopt, "Basic", false, {}, {}, true));
        QCOMPARE(rig.lastPayload().value("customSystemPrompt").toString(), FlashcardPrompts::systemPrompt("Basic", {}, false));
    }

    void reverseDraftsAndRegeneratesBypassTheCache()
    {
        Rig rig;
        QVERIFY(rig.settle());
        const QString text = QStringLiteral("mitosis");
        rig.backend.enqueueCompletion("QUESTION: What is mitosis?\nANSWER: Cell division");
        const auto forward = await(rig.ai->generateFlashcard(text, QString("Bio"), std::nullopt, "Cloze"));

        rig.backend.enqueueCompletion("QUESTION: What is cell division called?\nANSWER: Mitosis");
        // Text, deck and card type are the same as in the forward draft, which is cached by now.
        // Only the reverse flag makes this go out as a second call.
        const auto reversed = await(rig.ai->generateFlashcard(text, QString("Bio"), std::nullopt, "Cloze", true,
                                                              forward.question, forward.answer));
        QCOMPARE(reversed.question, QStringLiteral("What is cell division called?"));
        QCOMPARE(rig.backend.functionCalls().size(), 2);
        const QJsonObject payload = rig.lastPayload();
        // With a complete current card the system prompt stays the forward one, and the reversal
        // is asked for in the user prompt, which quotes the old question and answer ahead of the
        // source text.
        QCOMPARE(payload.value("customSystemPrompt").toString(), FlashcardPrompts::systemPrompt("Cloze", {}, false));
        QCOMPARE(payload.value("customUserPrompt").toString(),
                 FlashcardPrompts::reverseUserPromptText() + "What is mitosis?\nANSWER: Cell division\n\nSource text:\n\n" + text);

        // The reversed card did not replace the forward one.
        LogCapture log;
        QCOMPARE(await(rig.ai->generateFlashcard(text, QString("Bio"), std::nullopt, "Cloze")), forward);
        QVERIFY(log.contains("⚡️ [Cache] Using cached flashcard (saved ~1-2 seconds)"));
        QCOMPARE(rig.backend.functionCalls().size(), 2);

        rig.backend.enqueueCompletion("QUESTION: Fresh draft\nANSWER: x");
        // Regenerating skips reading the cache but still writes to it: the call count rises to 3,
        // and the plain draft after it returns the fresh card without a fourth call.
        const auto fresh = await(rig.ai->generateFlashcard(text, QString("Bio"), std::nullopt, "Cloze", false, {}, {}, true));
        QCOMPARE(fresh.question, QStringLiteral("Fresh draft"));
        QCOMPARE(rig.backend.functionCalls().size(), 3);
        QCOMPARE(await(rig.ai->generateFlashcard(text, QString("Bio"), std::nullopt, "Cloze")), fresh);
        QCOMPARE(rig.backend.functionCalls().size(), 3);

        // A basic reverse without a current card gets the reverse block only.
        rig.backend.enqueueCompletion("QUESTION: q\nANSWER: a");
        // The question is given but the answer is not, so there is no complete card to turn round.
        // The reversal then moves into the system prompt, and the user prompt is the ordinary one.
        await(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Basic", true, QString("q"), std::nullopt));
        QCOMPARE(rig.lastPayload().value("customSystemPrompt").toString(), FlashcardPrompts::systemPrompt("Basic", {}, true));
        QCOMPARE(rig.lastPayload().value("customUserPrompt").toString(), FlashcardPrompts::userPromptText() + text);
    }

    void cachedDraftsAreServedWithoutNetworkOrEvents()
    {
        Rig rig;
        QVERIFY(rig.settle());
        const QString text = QStringLiteral("cache");
        rig.backend.enqueueCompletion("QUESTION: q\nANSWER: a", usage(1, 1, 2));
        const auto first = await(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Basic"));
        // The event of the first draft is awaited here, so the later count of 3 can be read as one
        // event for each of the three calls and none for the cached draft.
        QTRY_COMPARE_WITH_TIMEOUT(rig.aiEvents().size(), 1, waitLimitMs);
        QCOMPARE(await(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Basic")), first);
        QCOMPARE(rig.backend.functionCalls().size(), 1);

        // The deck and the card type are part of the key; a missing deck is
        // not the deck named "no-deck".
        rig.backend.enqueueCompletion("QUESTION: other\nANSWER: a");
        QCOMPARE(await(rig.ai->generateFlashcard(text, QString("no-deck"), std::nullopt, "Basic")).question, QStringLiteral("other"));
        // The answer may be empty on a cloze card; the question alone makes the reply usable.
        rig.backend.enqueueCompletion("QUESTION: cloze\nANSWER:");
        QCOMPARE(await(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Cloze")).question, QStringLiteral("cloze"));
        QCOMPARE(rig.backend.functionCalls().size(), 3);
        // The barrier goes out after any event the cached draft might have caused, so a fourth
        // event would have arrived before the count is taken.
        QVERIFY(rig.drainAnalytics());
        QCOMPARE(rig.aiEvents().size(), 3);
    }

    void everyClientHasACacheOfItsOwn()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.backend.enqueueCompletion("QUESTION: first\nANSWER: a");
        QCOMPARE(await(rig.ai->generateFlashcard("text", std::nullopt, std::nullopt, "Basic")).question, QStringLiteral("first"));
        // The second client shares account, preferences and analytics with the first. The same
        // text, deck and card type would hit a shared cache, so getting "second" shows that there
        // is none.
        AIService other(*rig.account, *rig.preferences, *rig.analytics);
        rig.backend.enqueueCompletion("QUESTION: second\nANSWER: a");
        QCOMPARE(await(other.generateFlashcard("text", std::nullopt, std::nullopt, "Basic")).question, QStringLiteral("second"));
        // The draft of the other client left no entry here.
        QCOMPARE(rig.ai->responseCache().size(), qsizetype(1));
        // ... but one road for HTTP.
        QCOMPARE(&rig.ai->urlSession(), &other.urlSession());
    }

    void aDraftOutlivesTheClientThatStartedIt_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("flashcard") << "flashcard";
        QTest::newRow("base form") << "base_form";
    }

    void aDraftOutlivesTheClientThatStartedIt()
    {
        QFETCH(QString, request);
        Rig rig;
        QVERIFY(rig.settle());
        const QString content = request == "flashcard" ? "QUESTION: q\nANSWER: a" : "gehen";
        // The reply is spelled out as a full chat answer so that it can be held: the server keeps
        // it back until releaseHeld().
        StubResponse late = StubResponse::json(QJsonObject{
            {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}},
            {"usage", usage(1, 2, 3)}});
        late.held = true;
        rig.backend.enqueueFunctionReply(late);

        QString answer;
        if (request == "flashcard") {
            auto draft = rig.ai->generateFlashcard("text", QString("Deck"), std::nullopt, "Basic");
            // The request must have reached the server before the client is destroyed. Otherwise
            // there would be no held reply to release, and the test would not show a client
            // vanishing halfway.
            QTRY_COMPARE_WITH_TIMEOUT(rig.backend.functionCalls().size(), 1, waitLimitMs);
            rig.ai.reset(); // the owner goes away while the answer is on its way
            QCOMPARE(rig.backend.server().releaseHeld(), 1);
            answer = await(std::move(draft)).question;
        } else {
            auto draft = rig.ai->extractBaseForm("ging", "de");
            QTRY_COMPARE_WITH_TIMEOUT(rig.backend.functionCalls().size(), 1, waitLimitMs);
            rig.ai.reset();
            // One released reply confirms that the request was still open after its client had
            // gone.
            QCOMPARE(rig.backend.server().releaseHeld(), 1);
            answer = await(std::move(draft));
        }
        QCOMPARE(answer, request == "flashcard" ? QStringLiteral("q") : QStringLiteral("gehen"));
        // The report still goes out through what the request took along.
        QTRY_COMPARE_WITH_TIMEOUT(rig.aiEvents().size(), 1, waitLimitMs);
    }

    void aReporterSendsOnlyWhileItsAccountAndClientLive()
    {
        Rig rig;
        QVERIFY(rig.settle());
        LogCapture log;
        AnalyticsService reporter(*rig.account, *rig.analyticsClient);
        reporter.trackAIRequestFailed("Basic", "rate_limit", "Slow down");
        // One delivered event shows that the reporter works while both account and client live;
        // the later steps are measured against it.
        QTRY_COMPARE_WITH_TIMEOUT(rig.aiEvents().size(), 1, waitLimitMs);

        // Without its client the reporter still tells, and nothing breaks.
        rig.analyticsClient.reset();
        reporter.trackAIRequestFailed("Basic", "rate_limit", "Again");
        // The log line counts the report and the server counts the delivery: two reports were
        // logged, but still only one event arrived.
        QCOMPARE(log.count("📊 [Analytics] AI request failure tracked"), 2);
        QCOMPARE(rig.aiEvents().size(), 1);
        // Without its account there is no profile: nothing is reported.
        rig.ai.reset();
        // The AI client was reset first because it is built on the account. The log count staying
        // at 2 shows that the report now ends before it is even logged.
        rig.account.reset();
        reporter.trackAIRequestFailed("Basic", "rate_limit", "Once more");
        QCOMPARE(log.count("📊 [Analytics] AI request failure tracked"), 2);
    }

    void aReplyWithoutQuestionIsAnErrorAndNotCached()
    {
        Rig rig;
        QVERIFY(rig.settle());
        const QString text = QStringLiteral("unlabelled");
        // The flashcard labels are matched by case, so these lines do not count as a question and
        // an answer.
        rig.backend.enqueueCompletion("Question: lower case\nAnswer: labels");
        const auto error = awaitError<AIServiceError>(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Basic"));
        QCOMPARE(error.kind(), AIServiceError::Kind::invalidFlashcard);
        QCOMPARE(error.description(), QStringLiteral("AI response did not contain valid flashcard"));

        // The same request as before: had the unusable reply been cached, this one would not go
        // out and the call count would stay at 1.
        rig.backend.enqueueCompletion("QUESTION: now labelled\nANSWER: a");
        QCOMPARE(await(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Basic")).question, QStringLiteral("now labelled"));
        QCOMPARE(rig.backend.functionCalls().size(), 2);
    }

    void textsAreBoundedToTwoThousandCharacters()
    {
        Rig rig;
        QVERIFY(rig.settle());
        const QString cluster = QStringLiteral("e\u0301"); // two code units, one character
        // Characters are counted as the user sees them: 1999 + 1 for the cluster + 1 for y makes
        // 2001, although the string holds 2002 code units. Cutting at 2000 characters drops only
        // the y, while cutting at 2000 code units would split the letter from its accent.
        const QString text = QStringLiteral("long").leftJustified(1999, 'x') + cluster + "y";
        QCOMPARE(graphemes::count(text), qsizetype(2001));
        // The label and its blank take 10 characters, so 10 + 1989 + 1 + 1 + 1 is 2002. The cut at
        // 2000 keeps the first cluster and drops the second one and the z; the limit applies to
        // the whole reply, label included.
        const QString reply = "QUESTION: " + QString(1989, 'q') + cluster + cluster + "z";
        QCOMPARE(graphemes::count(reply), qsizetype(2002));
        rig.backend.enqueueCompletion(reply);

        LogCapture log;
        const auto card = await(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Basic"));
        QVERIFY(log.contains("⚠️ [Character Limit] Input text truncated from 2001 to 2000 characters"));
        QVERIFY(log.contains("⚠️ [Character Limit] Response content truncated from 2002 to 2000 characters"));
        QCOMPARE(rig.lastPayload().value("text").toString(), text.chopped(1));
        QCOMPARE(card.question, QString(1989, 'q') + cluster);

        // Exactly 2000 passes whole and silently.
        log.clear();
        // 10 characters of label and 1990 of question make exactly 2000, so the limit itself is
        // still allowed.
        rig.backend.enqueueCompletion("QUESTION: " + QString(1990, 'z'));
        const QString exact = QStringLiteral("exact").leftJustified(2000, 'x');
        await(rig.ai->generateFlashcard(exact, std::nullopt, std::nullopt, "Basic"));
        QCOMPARE(rig.lastPayload().value("text").toString(), exact);
        QCOMPARE(log.count("[Character Limit]"), 0);

        rig.backend.enqueueCompletion("gehen", {}, StubBackend::flashcardFunction);
        // The leading blank counts: 1 + 2000 is 2001, so the word sent keeps the blank and loses
        // its last letter.
        await(rig.ai->extractBaseForm(" " + QString(2000, 'w'), "de"));
        QVERIFY(log.contains("⚠️ [Character Limit] Word truncated from 2001 to 2000 characters"));
        QCOMPARE(rig.lastPayload().value("word").toString(), " " + QString(1999, 'w'));
    }

    void refusedFlashcardsRaiseAndReportFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<QString>("errorMessage");
        // What the user reads and what is reported differ here: the user is asked to sign in, the
        // event says "Missing API key", and the backend's own words appear in neither.
        QTest::newRow("401") << 401 << "Invalid JWT" << missingSignIn << "authentication" << "Missing API key";
        // The backend's words reach the user as they are, with no status in front.
        QTest::newRow("429") << 429 << "Daily limit reached" << "Daily limit reached" << "rate_limit" << "Daily limit reached";
        QTest::newRow("500") << 500 << "Model unavailable" << "API error (500): Model unavailable" << "api_error_500" << "Model unavailable";
        // A status without a rule of its own hides the backend's text: the user reads a general
        // phrase, and the event keeps only the number.
        QTest::newRow("418") << 418 << "teapot" << "API error (418): Unexpected response" << "unexpected_response" << "Status code: 418";
    }

    void refusedFlashcardsRaiseAndReportFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, description);
        QFETCH(QString, errorType);
        QFETCH(QString, errorMessage);
        Rig rig;
        QVERIFY(rig.settle());
        // The third text must turn up neither in the description nor in the event; the exact
        // comparisons below would fail if it did.
        rig.backend.enqueueFunctionError(status, error, "not shown");
        const QString text = QStringLiteral("refused");
        const auto raised = awaitError<AIServiceError>(rig.ai->generateFlashcard(text, QString("Deck"), std::nullopt, "Cloze"));
        QCOMPARE(raised.description(), description);
        QTRY_COMPARE_WITH_TIMEOUT(rig.aiEvents().size(), 1, waitLimitMs);
        const Event event = rig.aiEvents().first();
        QCOMPARE(event.name, QStringLiteral("ai_request_failed"));
        // The draft had a deck, yet no deck name is expected in a failure event. Comparing the
        // whole object also fails on any extra property.
        QCOMPARE(event.properties, (QJsonObject{{"request_type", "flashcard"}, {"card_type", "Cloze"},
                                                {"error_type", errorType}, {"error_message", errorMessage}}));

        // Nothing was cached: the next draft goes out again.
        rig.backend.enqueueCompletion("QUESTION: q\nANSWER: a");
        await(rig.ai->generateFlashcard(text, QString("Deck"), std::nullopt, "Cloze"));
        QCOMPARE(rig.backend.functionCalls().size(), 2);
    }

    void flashcardFailuresWithoutAUsableAnswer()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // An answer with an empty list of choices is told apart from the next case, where a choice
        // is there but its message has no content.
        rig.backend.enqueueFunctionReply(StubResponse::json(QJsonObject{{"choices", QJsonArray{}}}));
        const auto empty = awaitError<AIServiceError>(rig.ai->generateFlashcard(QStringLiteral("a"), std::nullopt, std::nullopt, "Basic"));
        QCOMPARE(empty.kind(), AIServiceError::Kind::invalidResponse);

        rig.backend.enqueueFunctionReply(StubResponse::json(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{}}}}}}));
        const auto undecodable = awaitError<AIServiceError>(rig.ai->generateFlashcard(QStringLiteral("b"), std::nullopt, std::nullopt, "Basic"));
        // Content that cannot be decoded is raised as an API error with status 500, so the caller
        // meets the same error type as for a refusal.
        QCOMPARE(undecodable.statusCode(), 500);
        QVERIFY(undecodable.description().startsWith("API error (500): "));

        rig.backend.server().stopListening();
        // Qt keeps connections open for reuse. Unless they are dropped, the next request could
        // travel on one made before the listener closed and would not be refused.
        rig.ai->urlSession().manager().clearConnectionCache();
        // No HTTP answer came: no status is made up for it.
        const auto offline = awaitError<AIServiceError>(rig.ai->generateFlashcard(QStringLiteral("c"), std::nullopt, std::nullopt, "Basic"));
        QCOMPARE(offline.kind(), AIServiceError::Kind::networkError);
        QCOMPARE(offline.description(), QStringLiteral("Network error: Connection refused"));
        // The analytics server is separate from the backend, so the barrier still gets through
        // after the backend has stopped listening.
        QVERIFY(rig.drainAnalytics());
        QVERIFY(rig.aiEvents().isEmpty());
    }

    // No usable answer came: the user reads the network's words, never an
    // HTTP status that was not received; nothing is reported as refused.
    void transportFailuresReadAsNetworkErrors_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("description");
        QTest::newRow("answer over the cap") << "large" << "Network error: The answer is larger than 16777216 bytes";
        QTest::newRow("exchange over its time") << "slow" << "Network error: The request timed out.";
    }
    void transportFailuresReadAsNetworkErrors()
    {
        QFETCH(QString, situation);
        QFETCH(QString, description);
        Rig rig;
        QVERIFY(rig.settle());
        // One byte over the cap is enough: defaultMaxBytes + 1 is 16777217, while the message
        // names the cap, 16777216.
        if (situation == "large") {
            rig.backend.enqueueFunctionReply(
                StubResponse::text(QByteArray(HttpOptions::defaultMaxBytes + 1, ' '), 200, "application/json"));
        } else {
            StubResponse late = StubResponse::json(QJsonObject{{"choices", QJsonArray{}}});
            late.held = true;
            rig.backend.enqueueFunctionReply(late);
            // Only the limit on the whole exchange is shortened, on a copy of the client's
            // options. The reply is held, so the draft can end only by running out of these 100
            // ms.
            HttpOptions options = rig.ai->requestOptions();
            options.totalTimeoutMs = 100;
            rig.ai->setRequestOptions(options);
        }
        const auto error = awaitError<AIServiceError>(rig.ai->generateFlashcard("t", std::nullopt, std::nullopt, "Basic"));
        QCOMPARE(error.kind(), AIServiceError::Kind::networkError);
        QCOMPARE(error.description(), description);
        // In the slow row a reply may still be held after the client gave up; in the large row
        // there is nothing to release.
        rig.backend.server().releaseAllHeld();
        QVERIFY(rig.drainAnalytics());
        QVERIFY(rig.aiEvents().isEmpty());
    }

    // Both limits of the AI requests reach every request (the row above
    // shows the whole-exchange limit at work).
    void theRequestTimeOutsAreApplied()
    {
        Rig rig;
        // The constants are in seconds and the options in milliseconds, so 30 becomes 30000 and 60
        // becomes 60000. The constants are compared with plain numbers too, so changing one must
        // be a decision made here as well.
        QCOMPARE(rig.ai->requestOptions().timeoutMs, AIService::requestTimeoutSeconds * 1000);
        QCOMPARE(rig.ai->requestOptions().totalTimeoutMs, AIService::resourceTimeoutSeconds * 1000);
        QCOMPARE(AIService::requestTimeoutSeconds, 30);
        QCOMPARE(AIService::resourceTimeoutSeconds, 60);
    }

    void completedFlashcardEvent()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // The family is one visible character made of several code points, so text_length is
        // expected to be 5 + 1 = 6 and not the length of the string.
        const QString text = QStringLiteral("event") + "👨‍👩‍👧";
        rig.backend.enqueueCompletion("QUESTION: q\nANSWER: a", usage(1000, 500, 1500));
        LogCapture log;
        await(rig.ai->generateFlashcard(text, QString("Lang::German"), std::nullopt, "Basic (and reversed)"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.aiEvents().size(), 1, waitLimitMs);
        Event event = rig.aiEvents().first();
        QCOMPARE(event.name, QStringLiteral("ai_request_completed"));
        QJsonObject p = event.properties;
        QVERIFY(p.value("response_time_ms").isDouble() && p.value("response_time_ms").toDouble() >= 0);
        // take() removes the cost from p, and the response time is removed after it: one needs a
        // tolerant comparison, the other differs from run to run. What is left can then be
        // compared exactly.
        QVERIFY(qFuzzyCompare(p.take("estimated_cost_usd").toDouble(), 0.000225));
        p.remove("response_time_ms");
        QCOMPARE(p, (QJsonObject{{"request_type", "flashcard"}, {"card_type", "Basic (and reversed)"},
                                 {"model", "gemini-2.0-flash-lite"}, {"success", true}, {"reverse_card", false},
                                 {"prompt_tokens", 1000}, {"completion_tokens", 500}, {"total_tokens", 1500},
                                 {"deck_name", "Lang::German"}, {"text_length", graphemes::count(text)}}));
        QVERIFY(log.contains("📊 [Analytics] AI request tracked: flashcard/Basic (and reversed) - 1500 tokens in "));

        // A reverse draft without a deck, usage with only a total.
        rig.backend.enqueueCompletion("QUESTION: q\nANSWER: a", QJsonObject{{"total_tokens", 7}});
        await(rig.ai->generateFlashcard(text, std::nullopt, std::nullopt, "Basic", true, QString("q"), QString("a")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.aiEvents().size(), 2, waitLimitMs);
        p = rig.aiEvents().last().properties;
        // The default of true makes a missing property fail; only a false that was really sent
        // passes.
        QCOMPARE(p.value("reverse_card").toBool(true), false);
        QCOMPARE(p.value("total_tokens").toInteger(), 7);
        for (const char* absent : {"deck_name", "prompt_tokens", "completion_tokens", "estimated_cost_usd"})
            QVERIFY2(!p.contains(absent), absent);
    }

    void withoutProfileNoEventIsSent()
    {
        // This user is signed in but has no profile, so requests work while reports have nobody to
        // belong to. A completed draft, a refused one and a grouping check are tried in turn,
        // since each could report on its own.
        Rig rig(Rig::User::withoutProfile);
        QVERIFY(rig.account->isAuthenticated());
        LogCapture log;
        rig.backend.enqueueCompletion("QUESTION: q\nANSWER: a", usage(1, 2, 3));
        QCOMPARE(await(rig.ai->generateFlashcard(QStringLiteral("x"), std::nullopt, std::nullopt, "Basic")).question, QStringLiteral("q"));
        rig.backend.enqueueFunctionError(500, "down");
        awaitError<AIServiceError>(rig.ai->generateFlashcard(QStringLiteral("y"), std::nullopt, std::nullopt, "Basic"));
        rig.backend.enqueueCompletion("YES");
        QVERIFY(await(rig.ai->validateGrouping("a", "b")));
        QVERIFY(rig.drainAnalytics());
        QVERIFY(rig.aiEvents().isEmpty());
        // The missing profile cache was asked for before each request; its failure never failed one.
        QVERIFY(log.contains("🔄 [4hr Cache] Profile cache expired or missing, refreshing..."));
        QVERIFY(log.contains("⚠️ [4hr Cache] Cache refresh failed: User profile not found"));
    }

    void staleProfileCacheIsRefreshedBeforeARequest()
    {
        Rig rig;
        QVERIFY(rig.settle());
        const QString cacheFile = rig.account->authCache().cacheFilePath();
        // A removed file counts as an expired cache. It must exist again when the request has
        // ended, which shows that the request itself brought the refresh about.
        QVERIFY(QFile::remove(cacheFile));
        LogCapture log;
        rig.backend.enqueueCompletion("gehen");
        await(rig.ai->extractBaseForm("ging", "de"));
        QVERIFY(log.contains("🔄 [4hr Cache] Profile cache expired or missing, refreshing..."));
        QVERIFY(QFile::exists(cacheFile));
    }

    void languageCardRequests_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("languageName");
        QTest::addColumn<QString>("phoneticFormat");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("transcription");
        QTest::newRow("de") << "de" << "German" << "IPA" << "BASE: gehen\nIPA: ˈɡeːən\nTRANSLATION: to go" << "ˈɡeːən";
        // All three parts stand on one line, separated by commas, and the labels are in mixed
        // case; both must be understood.
        QTest::newRow("zh") << "zh" << "Chinese (Mandarin)" << "Pinyin" << "BASE: 学习, Pinyin: xuéxí, Translation: to study" << "xuéxí";
        // The language name is found whatever the case of the code, but Pinyin is asked for only
        // with lower-case "zh"; this row gets IPA.
        QTest::newRow("ZH") << "ZH" << "Chinese (Mandarin)" << "IPA" << "BASE: 学习\nIPA: ɕɥě ɕǐ\nTRANSLATION: to study" << "ɕɥě ɕǐ";
        // A code without a known name is sent in upper case as its own name. The lower-case "ipa:"
        // shows that these labels, unlike those of flashcards, are matched in any case.
        QTest::newRow("zh-CN") << "zh-CN" << "ZH-CN" << "IPA" << "BASE: 学\nipa: x\nTRANSLATION: t" << "x";
        QTest::newRow("xx") << "xx" << "XX" << "IPA" << "BASE: a\nIPA: b\nTRANSLATION: c" << "b";
    }

    void languageCardRequests()
    {
        QFETCH(QString, code);
        QFETCH(QString, languageName);
        QFETCH(QString, phoneticFormat);
        QFETCH(QString, reply);
        QFETCH(QString, transcription);
        Rig rig;
        QVERIFY(rig.settle());
        rig.backend.enqueueCompletion(reply, usage(3, 4, 7));
        const auto card = await(rig.ai->generateLangCard(" word ", code));
        QCOMPARE(card.transcription, transcription);
        // The reply differs from row to row, so the base form and the translation are only checked
        // for being there; the transcription is compared exactly.
        QVERIFY(!card.baseForm.isEmpty() && !card.translation.isEmpty());
        const StubRequest call = rig.backend.functionCalls().first();
        QCOMPARE(call.json().value("requestType").toString(), QStringLiteral("lang_card"));
        // The word goes out with its blanks and the code as the caller wrote it; only the name and
        // the phonetic format are derived from the code.
        QCOMPARE(rig.lastPayload(), (QJsonObject{{"word", " word "}, {"languageCode", code},
                                                 {"languageName", languageName}, {"phoneticFormat", phoneticFormat}}));
        QTRY_COMPARE_WITH_TIMEOUT(rig.aiEvents().size(), 1, waitLimitMs);
        const QJsonObject p = rig.aiEvents().first().properties;
        QCOMPARE(p.value("request_type").toString(), QStringLiteral("vocabulary"));
        QCOMPARE(p.value("card_type").toString(), QStringLiteral("Vocabulary"));
        QCOMPARE(p.value("total_tokens").toInteger(), 7);
        // A language card belongs to no deck and has no source text, so neither property may
        // appear.
        QVERIFY(!p.contains("deck_name") && !p.contains("text_length"));
    }

    void incompleteLanguageAnswersAreErrors()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.backend.enqueueCompletion("BASE: gehen\nIPA: x");
        QCOMPARE(awaitError<AIServiceError>(rig.ai->generateLangCard("ging", "de")).description(),
                 QStringLiteral("AI response did not contain valid base form, IPA, and translation"));
        // Each part is there, but the translation comes before the Pinyin. The parts are expected
        // in the order base form, transcription, translation, and the error names the phonetic
        // format that was asked for.
        rig.backend.enqueueCompletion("BASE: 学习, TRANSLATION: to study, Pinyin: xuéxí");
        QCOMPARE(awaitError<AIServiceError>(rig.ai->generateLangCard("学习", "zh")).description(),
                 QStringLiteral("AI response did not contain valid base form, Pinyin, and translation"));
        // A reply of nothing but blanks is trimmed to nothing and counts as no answer.
        rig.backend.enqueueCompletion(" \n ");
        QCOMPARE(awaitError<AIServiceError>(rig.ai->extractBaseForm("ging", "de")).description(),
                 QStringLiteral("AI response did not contain valid base form"));
    }

    void baseFormAndGroupingRequests()
    {
        Rig rig;
        QVERIFY(rig.settle());
        // Blanks around the base form are removed, but the one inside it belongs to the answer and
        // stays.
        rig.backend.enqueueCompletion("  gehen zu\n");
        QCOMPARE(await(rig.ai->extractBaseForm("ging zu", "de")), QStringLiteral("gehen zu"));
        QCOMPARE(rig.backend.functionCalls().last().json().value("requestType").toString(), QStringLiteral("base_form"));
        QCOMPARE(rig.lastPayload(), (QJsonObject{{"word", "ging zu"}, {"languageCode", "de"}, {"languageName", "German"}}));

        LogCapture log;
        // Lower case and a full stop still count as a yes.
        rig.backend.enqueueCompletion("yes.");
        // An empty label is allowed and is sent as it is, as are the blanks around the other one.
        QVERIFY(await(rig.ai->validateGrouping(" New ", "")));
        QCOMPARE(rig.backend.functionCalls().last().json().value("requestType").toString(), QStringLiteral("validate_grouping"));
        QCOMPARE(rig.lastPayload(), (QJsonObject{{"label1", " New "}, {"label2", ""}}));
        QVERIFY(log.contains("   🤖 AI grouping decision for ' New ' + '': YES"));
        // The letters YES occur in this reply, but it is not a yes; merely searching for them
        // would accept it.
        rig.backend.enqueueCompletion("EYES");
        QVERIFY(!await(rig.ai->validateGrouping("a", "b")));

        // One base form and two grouping checks make three events. A no is a completed request
        // like a yes, so it is reported too.
        QTRY_COMPARE_WITH_TIMEOUT(rig.aiEvents().size(), 3, waitLimitMs);
        for (const Event& event : rig.aiEvents()) {
            QCOMPARE(event.properties.value("request_type").toString(), QStringLiteral("grammar"));
            QCOMPARE(event.properties.value("card_type").toString(), QStringLiteral("Grammar"));
        }
    }

    void languageRequestErrorsPassThroughUnchanged()
    {
        Rig rig;
        QVERIFY(rig.settle());
        rig.backend.enqueueFunctionError(401, "Invalid JWT");
        QCOMPARE(awaitError<AIServiceError>(rig.ai->generateLangCard("a", "de")).kind(), AIServiceError::Kind::missingAPIKey);
        // The body has no usable error text for the client, so the user reads a general phrase
        // next to the real status 503.
        rig.backend.enqueueFunctionReply(StubResponse::json(QJsonObject{{"message", "down"}}, 503));
        QCOMPARE(awaitError<AIServiceError>(rig.ai->extractBaseForm("a", "de")).description(),
                 QStringLiteral("API error (503): AI service error"));
        // A choice without a message cannot be decoded. Flashcards turn that into an API error
        // with status 500, while here the decoding error itself reaches the caller as a
        // PlatformError.
        rig.backend.enqueueFunctionReply(StubResponse::json(QJsonObject{{"choices", QJsonArray{QJsonObject{}}}}));
        awaitError<PlatformError>(rig.ai->validateGrouping("a", "b"));
        rig.backend.server().stopListening();
        // As with flashcards, open connections are dropped so that the next request has to connect
        // again and is refused.
        rig.ai->urlSession().manager().clearConnectionCache();
        QCOMPARE(awaitError<AIServiceError>(rig.ai->validateGrouping("a", "b")).description(),
                 QStringLiteral("Network error: Connection refused"));
        // Unlike refused flashcards, failed language requests send no event, not even for the 401
        // and the 503.
        QVERIFY(rig.drainAnalytics());
        QVERIFY(rig.aiEvents().isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included after
// it.
CARDORA_TEST(AIServiceTest)
#include "AIServiceTest.moc"
