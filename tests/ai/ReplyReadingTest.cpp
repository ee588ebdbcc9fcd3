/*
 * Covers how text and status codes from the AI backend become cards, yes/no decisions and errors.
 * Parsers are lenient and return empty fields for what they can't find, whereas decoding the JSON
 * envelope throws on a malformed body. Refused statuses go through errorForStatus first, and its
 * result feeds failureForStatus, so the user's message and the analytics event are checked
 * together. The last part covers building the outgoing request and counting characters by grapheme
 * cluster.
 */
#include "LogCapture.h"
#include "TestRegistry.h"

#include "account/AuthenticationError.h"
#include "ai/AIService.h"
#include "ai/GroupingAnswer.h"
#include "ai/AnalyticsService.h"
#include "ai/ErrorResponse.h"
#include "base/Graphemes.h"
#include "base/Errors.h"

#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace cardora;

// Lets a test table column hold exceptions of different classes. The pointer keeps the dynamic
// type, which a std::exception stored by value would slice away.
Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

class ReplyReadingTest : public QObject {
    Q_OBJECT

private slots:
    // The reply is read line by line. A label starts a field, and unlabelled lines after it are
    // added to that field; text before the first label is dropped.
    void flashcardReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::newRow("plain") << "QUESTION: What is X?\nANSWER: Y" << "What is X?" << "Y";
        // Lines are trimmed and blank ones skipped before being joined with "\n", so "Y\n\nZ"
        // becomes "Y\nZ".
        QTest::newRow("preamble and continuation lines")
            << "Sure!\nQUESTION: What is X?\n  more\t\nANSWER: Y\n\nZ" << "What is X?\nmore" << "Y\nZ";
        QTest::newRow("cloze with empty answer") << "QUESTION: The {{c1::cell}} divides.\nANSWER:"
                                                 << "The {{c1::cell}} divides." << "";
        // The label is removed wherever it occurs in the line, not just at the start, which leaves
        // two spaces between "does" and "mean?".
        QTest::newRow("label inside the text") << "QUESTION: What does QUESTION: mean?" << "What does  mean?" << "";
        // With no recognised label both fields are simply empty; parsing does not report this as
        // an error.
        QTest::newRow("labels are case-sensitive") << "Question: What is X?\nAnswer: Y" << "" << "";
        // A repeated label starts its field afresh, so "a" is discarded rather than joined to "b".
        QTest::newRow("later label replaces earlier") << "QUESTION: a\nQUESTION: b\nANSWER: c" << "b" << "c";
        QTest::newRow("carriage returns") << "QUESTION: a\r\nANSWER: b\r\n" << "a" << "b";
    }

    void flashcardReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        const auto card = AIService::parseFlashcardResponse(reply);
        QCOMPARE(card.question, question);
        QCOMPARE(card.answer, answer);
    }

    // Two layouts are accepted: one label per line, or all three on a single line separated by
    // commas. The last column tells whether a line looked like the second layout but could not be
    // split.
    void langCardReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("baseForm");
        QTest::addColumn<QString>("transcription");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<bool>("rangesMissed");
        QTest::newRow("three lines") << "BASE: gehen\nIPA: ˈɡeːən\nTRANSLATION: to go" << "gehen" << "ˈɡeːən" << "to go" << false;
        // "Translation:" is accepted here although the same mixed-case spelling is not matched on
        // a line of its own.
        QTest::newRow("single line pinyin") << "BASE: 学习, Pinyin: xuéxí, Translation: to study" << "学习" << "xuéxí" << "to study" << false;
        QTest::newRow("single line ipa") << "  BASE: Haus, ipa: haʊs, TRANSLATION: house  " << "Haus" << "haʊs" << "house" << false;
        // The phonetic label is matched in any case, so "Ipa: x" is read while "Base:" and
        // "translation:" are passed over.
        QTest::newRow("upper-case labels only for base and translation")
            << "Base: gehen\nIpa: x\ntranslation: to go" << "" << "x" << "" << false;
        QTest::newRow("second phonetic line wins") << "BASE: a\nIPA: one\npinyin: two\nTRANSLATION: t" << "a" << "two" << "t" << false;
        // A single line that can't be split changes nothing: even its base form "x" is dropped,
        // and the translation from the earlier line stays.
        QTest::newRow("single line without translation keeps earlier values")
            << "TRANSLATION: earlier\nBASE: x, IPA: y" << "" << "" << "earlier" << true;
        // The parts must come in the order base, phonetic, translation. The failed line does not
        // end the parse, so "IPA: z" after it is still read.
        QTest::newRow("translation before the phonetic marker")
            << "BASE: x, TRANSLATION: t, IPA: y\nIPA: z" << "" << "z" << "" << true;
        // Empty parts still count as found, so the base form is kept and no miss is logged.
        QTest::newRow("overlapping markers") << "BASE: x, IPA:, TRANSLATION:" << "x" << "" << "" << false;
    }

    void langCardReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QString, baseForm);
        QFETCH(QString, transcription);
        QFETCH(QString, translation);
        QFETCH(bool, rangesMissed);
        test::LogCapture log;
        const auto card = AIService::parseLangCardResponse(reply);
        QCOMPARE(card.baseForm, baseForm);
        QCOMPARE(card.transcription, transcription);
        QCOMPARE(card.translation, translation);
        // Compared for equality, so the debug line must be absent whenever the ranges were found.
        QCOMPARE(log.contains("📝 [DEBUG] Single-line format detected but failed to find ranges"), rangesMissed);
    }

    // The answer is yes when "yes" occurs as a whole word in any case. "EYES" and "Yesterday" fail
    // because letters adjoin it.
    void groupingAnswers_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("yes");
        QTest::newRow("YES") << "YES" << true;
        QTest::newRow("yes with full stop") << "  yes.\n" << true;
        QTest::newRow("yes with reason") << "Yes, they form one label" << true;
        QTest::newRow("no") << "no" << false;
        QTest::newRow("eyes") << "EYES" << false;
        // The position and the words around it play no part, so even a negated YES counts.
        QTest::newRow("yes later on") << "NO - not YES" << true;
        QTest::newRow("yesterday") << "Yesterday" << false;
        QTest::newRow("empty") << "" << false;
    }

    void groupingAnswers()
    {
        QFETCH(QString, reply);
        QFETCH(bool, yes);
        QCOMPARE(GroupingAnswer::isYes(reply), yes);
    }

    // One table for both the raised error and the failure event of a refused
    // flashcard request.
    void refusedStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<QString>("errorMessage");
        const int api = int(AIServiceError::Kind::apiError);
        // For 400, 404, 500, 502 and 503 the text comes from the body's "error" member. An empty
        // body, one that isn't JSON or one without that member gives "AI service error".
        QTest::newRow("400") << 400 << QByteArray(R"({"error":"Bad input"})") << api << "API error (400): Bad input"
                             << "api_error_400" << "Bad input";
        QTest::newRow("404 without body") << 404 << QByteArray() << api << "API error (404): AI service error"
                                          << "api_error_404" << "AI service error";
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"Model down"})") << api << "API error (500): Model down"
                             << "api_error_500" << "Model down";
        QTest::newRow("502 not json") << 502 << QByteArray("<html>") << api << "API error (502): AI service error"
                                      << "api_error_502" << "AI service error";
        QTest::newRow("503 message is never shown") << 503 << QByteArray(R"({"error":"Busy","message":"details"})") << api
                                                    << "API error (503): Busy" << "api_error_503" << "Busy";
        QTest::newRow("503 without error member") << 503 << QByteArray(R"({"message":"details"})") << api
                                                  << "API error (503): AI service error" << "api_error_503" << "AI service error";
        // The server's text is ignored for 401: the user is told to sign in, and the event gets a
        // fixed message instead of "jwt expired".
        QTest::newRow("401") << 401 << QByteArray(R"({"error":"jwt expired"})") << int(AIServiceError::Kind::missingAPIKey)
                             << "Please sign in to use AI features. Go to Settings to create an account."
                             << "authentication" << "Missing API key";
        QTest::newRow("429") << 429 << QByteArray(R"({"error":"Daily limit reached"})")
                             << int(AIServiceError::Kind::rateLimitExceeded) << "Daily limit reached" << "rate_limit"
                             << "Daily limit reached";
        // 429 has its own fallback text, and its description carries no "API error" prefix.
        QTest::newRow("429 not json") << 429 << QByteArray("slow down") << int(AIServiceError::Kind::rateLimitExceeded)
                                      << "Rate limit exceeded" << "rate_limit" << "Rate limit exceeded";
        // Statuses outside the handled set ignore the body, so "teapot" appears nowhere. Specific
        // codes count, not ranges: 501 lands here although 500, 502 and 503 do not, and so does
        // 204.
        QTest::newRow("418") << 418 << QByteArray(R"({"error":"teapot"})") << api << "API error (418): Unexpected response"
                             << "unexpected_response" << "Status code: 418";
        QTest::newRow("501") << 501 << QByteArray() << api << "API error (501): Unexpected response"
                             << "unexpected_response" << "Status code: 501";
        QTest::newRow("204") << 204 << QByteArray() << api << "API error (204): Unexpected response"
                             << "unexpected_response" << "Status code: 204";
    }

    void refusedStatuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, description);
        QFETCH(QString, errorType);
        QFETCH(QString, errorMessage);
        const AIServiceError error = AIService::errorForStatus(status, body);
        QCOMPARE(int(error.kind()), kind);
        QCOMPARE(error.description(), description);
        // The status is compared only for apiError; for 401 and 429 the kind already tells the
        // case.
        if (error.kind() == AIServiceError::Kind::apiError)
            QCOMPARE(error.statusCode(), status);
        // Takes the error made from the same status, as the event's message can come from it.
        const auto failure = AnalyticsService::failureForStatus(status, error);
        QCOMPARE(failure.errorType, errorType);
        QCOMPARE(failure.errorMessage, errorMessage);
    }

    // A failed draft raises only AIServiceErrors.
    void failedDraftErrors_data()
    {
        using Kind = AIServiceError::Kind;
        QTest::addColumn<std::shared_ptr<std::exception>>("error");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        // The generic parameter keeps the concrete exception class, and decltype(error) makes the
        // shared copy of that class. With a std::exception parameter the mapping could no longer
        // tell the rows apart.
        const auto row = [](const char* tag, auto error, Kind kind, const QString& description) {
            QTest::newRow(tag) << std::shared_ptr<std::exception>(std::make_shared<decltype(error)>(error)) << int(kind)
                               << description;
        };
        // An error that is already an AIServiceError keeps its kind and text.
        row("AI error unchanged", AIServiceError::invalidFlashcard("flashcard"), Kind::invalidFlashcard,
            "AI response did not contain valid flashcard");
        row("account network error", AuthenticationError::networkError("The host is unreachable"), Kind::apiError,
            "API error (500): The host is unreachable");
        // Rate limits and a missing sign-in do have a counterpart, so they keep their meaning
        // instead of turning into a 500.
        row("account rate limit", AuthenticationError::rateLimitExceeded("Too many sign-ins"), Kind::rateLimitExceeded,
            "Too many sign-ins");
        row("account not signed in", AuthenticationError::notAuthenticated(), Kind::missingAPIKey,
            "Please sign in to use AI features. Go to Settings to create an account.");
        row("account invalid credentials", AuthenticationError::invalidCredentials(), Kind::apiError,
            "API error (500): Invalid email or password");
        row("account user not found", AuthenticationError::userNotFound(), Kind::apiError,
            "API error (500): User account not found");
        row("platform error", PlatformError("Connection refused"), Kind::apiError, "API error (500): Connection refused");
    }

    void failedDraftErrors()
    {
        QFETCH(std::shared_ptr<std::exception>, error);
        QFETCH(int, kind);
        QFETCH(QString, description);
        const AIServiceError mapped = AIService::flashcardError(*error);
        QCOMPARE(int(mapped.kind()), kind);
        QCOMPARE(mapped.description(), description);
        if (mapped.kind() == AIServiceError::Kind::apiError)
            QCOMPARE(mapped.statusCode(), 500);
    }

    void errorSentences()
    {
        // The argument names what was missing and is placed in the sentence as it is.
        QCOMPARE(AIServiceError::invalidFlashcard("base form, IPA, and translation").description(),
                 QStringLiteral("AI response did not contain valid base form, IPA, and translation"));
        QCOMPARE(AIServiceError::emptyText().description(), QStringLiteral("No text provided for flashcard generation"));
        QCOMPARE(AIServiceError::invalidURL().description(), QStringLiteral("Invalid API URL"));
        QCOMPARE(AIServiceError::invalidResponse().description(), QStringLiteral("Invalid response from AI service"));
        // describeError gives an AIServiceError the same sentence as its own description().
        QCOMPARE(describeError(AIServiceError::apiError(500, "offline")), QStringLiteral("API error (500): offline"));
    }

    // A URL needs both an http or https scheme and a host. The second row has only the scheme, and
    // the third has a scheme of the wrong kind.
    void edgeRequestsNeedAUsableProjectUrl_data()
    {
        QTest::addColumn<QUrl>("projectUrl");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("no host") << QUrl("https://");
        QTest::newRow("not http") << QUrl("file:///tmp/backend");
    }

    void edgeRequestsNeedAUsableProjectUrl()
    {
        QFETCH(QUrl, projectUrl);
        try {
            AIService::makeEdgeFunctionRequest(projectUrl, "key", "flashcard", {}, "token");
            // Reached only when the call above did not throw, so a URL wrongly accepted fails the
            // test.
            QFAIL("no error");
        } catch (const AIServiceError& error) {
            QCOMPARE(error.kind(), AIServiceError::Kind::invalidURL);
        }
        // A valid URL as the counterpart to the failing rows. The function path is appended to the
        // project URL, and the request type travels in the body.
        const auto built = AIService::makeEdgeFunctionRequest(QUrl("https://backend.example"), "key", "base_form",
                                                              QJsonObject{{"word", "a\"b"}}, "token");
        QCOMPARE(built.request.url(), QUrl("https://backend.example/functions/v1/generate-flashcard"));
        // QJsonObject keeps its keys sorted, so "payload" comes before "requestType" and the bytes
        // can be compared exactly. The quote in the word must arrive escaped.
        QCOMPARE(built.body, QByteArray("{\"payload\":{\"word\":\"a\\\"b\"},\"requestType\":\"base_form\"}"));
    }

    void decodesAcceptedReplies()
    {
        // Members the decoder has no use for, such as "id", "role" and "_metadata", must not make
        // it fail.
        const auto full = OpenRouterResponse::fromJson(
            R"({"id":"x","choices":[{"message":{"content":"first","role":"assistant"}},{"message":{"content":"second"}}],
                "usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":15},"_metadata":{}})");
        QCOMPARE(full.choices.size(), 2);
        QCOMPARE(full.choices.first().message.content, QStringLiteral("first"));
        QVERIFY(full.usage);
        QCOMPARE(*full.usage, (OpenRouterUsage{10, 5, 15}));

        // An empty choices array is valid at this stage. The counts are optional one by one, so a
        // lone total leaves the other two without a value.
        const auto bare = OpenRouterResponse::fromJson(R"({"choices":[],"usage":{"total_tokens":7}})");
        QVERIFY(bare.choices.isEmpty());
        QCOMPARE(*bare.usage, (OpenRouterUsage{std::nullopt, std::nullopt, 7}));
        // A reply without usage gives an empty optional, not a usage with empty counts.
        QVERIFY(!OpenRouterResponse::fromJson(R"({"choices":[]})").usage);
    }

    // Choices are required even when usage is present, each message needs text content, and token
    // counts must be whole: 1.5 is refused, not rounded.
    void rejectsMalformedReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("QUESTION: a");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no choices") << QByteArray(R"({"usage":{}})");
        QTest::newRow("message without content") << QByteArray(R"({"choices":[{"message":{"role":"assistant"}}]})");
        QTest::newRow("content not text") << QByteArray(R"({"choices":[{"message":{"content":5}}]})");
        QTest::newRow("fractional tokens") << QByteArray(R"({"choices":[],"usage":{"total_tokens":1.5}})");
    }

    void rejectsMalformedReplies()
    {
        QFETCH(QByteArray, body);
        // The exception must be a PlatformError, which flashcardError later turns into an apiError
        // with status 500.
        QVERIFY_THROWS_EXCEPTION(PlatformError, OpenRouterResponse::fromJson(body));
    }

    void countsUserPerceivedCharacters()
    {
        // Three emoji joined by two zero-width joiners: five code points and eight UTF-16 units,
        // yet one character to the reader.
        const QString family = QStringLiteral("👨‍👩‍👧");       // one cluster, several code points
        const QString accented = QStringLiteral("e\u0301");      // e + combining acute
        // QString::size() would give 8 + 2 + 1 = 11 here. A prefix of 2 must therefore end after
        // the accent, without splitting a cluster.
        QCOMPARE(graphemes::count(family + accented + "a"), qsizetype(3));
        QCOMPARE(graphemes::prefix(family + accented + "a", 2), family + accented);
        // A limit beyond the end returns the whole text.
        QCOMPARE(graphemes::prefix(QStringLiteral("abc"), 5), QStringLiteral("abc"));
        QCOMPARE(graphemes::count({}), qsizetype(0));
    }
};

// The generated .moc is included after the class because its code needs the complete definition,
// and a Q_OBJECT class defined in a .cpp has no header for it.
CARDORA_TEST(ReplyReadingTest)
#include "ReplyReadingTest.moc"
