/*
 * Checks what AnalyticsService reports for finished and failed AI requests, both as events and as
 * log lines. The service takes two callbacks, one asked whether a profile is loaded and one handed
 * the event, so a Recorder can switch the first and store what reaches the second. A test builds a
 * Recorder, starts a LogCapture where log text matters, calls a track method and compares the
 * stored properties and lines exactly.
 */
#include "LogCapture.h"
#include "TestRegistry.h"

#include "ai/AnalyticsService.h"

#include <QTest>

using namespace cardora;

namespace {
struct Captured {
    QString event;
    QVariantMap properties;
};

// An analytics service whose profile state and captured events the test holds.
struct Recorder {
    // Read by the callback at the time of the call, so a test can change it after the service has
    // been built.
    bool profileLoaded = true;
    QList<Captured> events;
    // Both lambdas capture this and stay bound to the Recorder they were built in, so a Recorder
    // must not be copied or moved. The service is declared last so that the members its callbacks
    // use are initialised before it and outlive it.
    AnalyticsService service{[this] { return profileLoaded; },
                             [this](const QString& event, const QVariantMap& properties) {
                                 events.append({event, properties});
                             }};
};

// Turns a table's plain int into an optional count: -1 gives no value, while 0 would remain a
// reported count of zero.
std::optional<qint64> count(int value)
{
    return value < 0 ? std::nullopt : std::optional<qint64>(value);
}
} // namespace

class AnalyticsServiceTest : public QObject {
    Q_OBJECT

private slots:
    // -1 stands for a count the reply does not report.
    void tokenFiguresFollowTheReportedUsage_data()
    {
        QTest::addColumn<bool>("hasUsage");
        QTest::addColumn<int>("prompt");
        QTest::addColumn<int>("completion");
        QTest::addColumn<int>("total");
        QTest::addColumn<double>("cost"); // -1: no cost figure
        QTest::addColumn<QString>("logged");
        // A cost needs both the prompt and the completion count. The "no total" row has 2000 times
        // as many of each as this one, and its cost follows: 0.000225 * 2000 = 0.45.
        QTest::newRow("all counts") << true << 1000 << 500 << 1500 << 0.000225 << "- 1500 tokens in 12ms";
        QTest::newRow("only a total") << true << -1 << -1 << 7 << -1.0 << "- 7 tokens in 12ms";
        // A missing total is not summed from the other two counts: the property is left out and
        // the log line says 0 tokens.
        QTest::newRow("no total") << true << 2000000 << 1000000 << -1 << 0.45 << "- 0 tokens in 12ms";
        QTest::newRow("only prompt tokens") << true << 10 << -1 << 10 << -1.0 << "- 10 tokens in 12ms";
        QTest::newRow("no usage") << false << -1 << -1 << -1 << -1.0 << "- 0 tokens in 12ms";
    }

    void tokenFiguresFollowTheReportedUsage()
    {
        QFETCH(bool, hasUsage);
        QFETCH(int, prompt);
        QFETCH(int, completion);
        QFETCH(int, total);
        QFETCH(double, cost);
        QFETCH(QString, logged);
        std::optional<OpenRouterUsage> usage;
        if (hasUsage)
            usage = OpenRouterUsage{count(prompt), count(completion), count(total)};

        Recorder recorder;
        test::LogCapture log;
        recorder.service.trackAIRequestCompleted("grammar", "Grammar", 12, usage);
        QCOMPARE(recorder.events.size(), 1);
        QCOMPARE(recorder.events.first().event, QStringLiteral("ai_request_completed"));
        // A copy, because take() removes the key it reads. Once the optional figures are gone, the
        // rest can be compared as a whole, which also catches an unexpected extra property.
        QVariantMap p = recorder.events.first().properties;
        // take() gives an invalid QVariant for an absent key, so an unreported count has to be
        // missing rather than sent as 0 or -1.
        QCOMPARE(p.take("prompt_tokens"), prompt < 0 ? QVariant() : QVariant::fromValue<qint64>(prompt));
        QCOMPARE(p.take("completion_tokens"), completion < 0 ? QVariant() : QVariant::fromValue<qint64>(completion));
        QCOMPARE(p.take("total_tokens"), total < 0 ? QVariant() : QVariant::fromValue<qint64>(total));
        const QVariant estimated = p.take("estimated_cost_usd");
        QCOMPARE(estimated.isValid(), cost >= 0);
        if (cost >= 0) {
            QCOMPARE(estimated.typeId(), QMetaType::Double);
            QVERIFY(qFuzzyCompare(estimated.toDouble(), cost));
        }
        // The generic path has no deck name or text length.
        QCOMPARE(p, (QVariantMap{{"request_type", "grammar"}, {"card_type", "Grammar"},
                                 {"model", "gemini-2.0-flash-lite"}, {"response_time_ms", QVariant::fromValue<qint64>(12)},
                                 {"success", true}, {"reverse_card", false}}));
        QCOMPARE(log.lines(), QStringList{"📊 [Analytics] AI request tracked: grammar/Grammar " + logged});
    }

    void flashcardDetailsAreAddedWhenGiven()
    {
        Recorder recorder;
        recorder.service.trackAIRequestCompleted("flashcard", "Cloze", 5, std::nullopt,
                                                 AnalyticsService::FlashcardDetails{QString("Bio::Cells"), 42});
        // A missing deck name drops its property, but a text length of 0 is still sent.
        recorder.service.trackAIRequestCompleted("flashcard", "Basic", 5, std::nullopt,
                                                 AnalyticsService::FlashcardDetails{std::nullopt, 0});
        QCOMPARE(recorder.events.size(), 2);
        const QVariantMap withDeck = recorder.events.at(0).properties;
        QCOMPARE(withDeck.value("deck_name"), QVariant(QStringLiteral("Bio::Cells")));
        QCOMPARE(withDeck.value("text_length"), QVariant::fromValue<qint64>(42));
        const QVariantMap withoutDeck = recorder.events.at(1).properties;
        QVERIFY(!withoutDeck.contains("deck_name"));
        QCOMPARE(withoutDeck.value("text_length"), QVariant::fromValue<qint64>(0));
    }

    void failureEvent()
    {
        Recorder recorder;
        test::LogCapture log;
        recorder.service.trackAIRequestFailed("Cloze", "api_error_503", "Busy");
        QCOMPARE(recorder.events.size(), 1);
        QCOMPARE(recorder.events.first().event, QStringLiteral("ai_request_failed"));
        // The caller passes no request type; the event reports "flashcard" for it. The message
        // goes into the event only, while the log line ends with the error type.
        QCOMPARE(recorder.events.first().properties,
                 (QVariantMap{{"request_type", "flashcard"}, {"card_type", "Cloze"}, {"error_type", "api_error_503"},
                              {"error_message", "Busy"}}));
        QCOMPARE(log.lines(), QStringList{"📊 [Analytics] AI request failure tracked: flashcard/Cloze - api_error_503"});
    }

    void nothingIsSentWithoutAProfile()
    {
        Recorder recorder;
        recorder.profileLoaded = false;
        test::LogCapture log;
        // Usage and details are filled in, so the unloaded profile is what holds back both the
        // event and the log line.
        recorder.service.trackAIRequestCompleted("flashcard", "Basic", 1, OpenRouterUsage{1, 1, 2},
                                                 AnalyticsService::FlashcardDetails{QString("Deck"), 3});
        recorder.service.trackAIRequestFailed("Basic", "rate_limit", "Slow down");
        QVERIFY(recorder.events.isEmpty());
        QVERIFY(log.lines().isEmpty());
    }
};

CARDORA_TEST(AnalyticsServiceTest)
#include "AnalyticsServiceTest.moc"
