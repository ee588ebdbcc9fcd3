/*
 * Builds the prompt text for one deck and converts its configuration to and from JSON.
 * buildDeckContext puts the user's instructions first, then chooses examples from the picked
 * samples and, if enabled, the recent cards, and numbers them. fromJson reads the keys toJson
 * writes and supplies defaults for some that are absent. The cached recent cards influence the
 * prompt but are not part of the JSON, so they must be filled again after loading.
 */
#include "model/DeckConfiguration.h"

#include "model/JsonDecoder.h"
#include "base/Json.h"
#include "base/Log.h"

#include <QJsonArray>

#include <algorithm>

namespace cardora {

namespace {
constexpr qsizetype maxExamples = 10;
// The limit for each of the two sources, so samples and recent cards together reach at most
// maxExamples.
constexpr qsizetype maxExamplesPerSource = 5;
} // namespace

QString DeckConfiguration::buildDeckContext() const
{
    QString context;
    if (!prompt.isEmpty()) {
        context += QStringLiteral("USER INSTRUCTIONS (override base style but keep QUESTION:/ANSWER: format):\n");
        context += prompt;
        context += QStringLiteral("\n\n");
    }

    QList<SampleCard> examples;
    if (useRecentCards) {
        // With recent cards on, only the first five samples are used, even if there are no recent
        // cards to fill the other places.
        examples = sampleCards.mid(0, maxExamplesPerSource);
        // A note picked as a sample is often among the newest too: the AI
        // sees each card once.
        const auto alreadyChosen = [&examples](const SampleCard& recent) {
            // Captures the growing list by reference, so a recent card is compared with the
            // samples and with the recent cards already taken. Repeats within the cache are
            // dropped too.
            return std::any_of(examples.cbegin(), examples.cend(), [&recent](const SampleCard& chosen) {
                // Ids decide when both cards have one, so two notes with equal text both count. If
                // either lacks an id, question and answer must both match exactly.
                if (chosen.noteId && recent.noteId)
                    return *chosen.noteId == *recent.noteId;
                return chosen.question == recent.question && chosen.answer == recent.answer;
            });
        };
        // Counts cards taken, not cards looked at, so a duplicate does not use up a place. With
        // five samples and eight recent cards, two of them duplicates of samples, five of the
        // remaining six are added, making ten.
        qsizetype recentTaken = 0;
        for (const SampleCard& recent : cachedRecentCards) {
            if (recentTaken == maxExamplesPerSource)
                break;
            if (alreadyChosen(recent))
                continue;
            examples.append(recent);
            ++recentTaken;
        }
    } else {
        // Without recent cards the samples may fill all ten places.
        examples = sampleCards.mid(0, maxExamples);
    }

    logLine(QStringLiteral("📚 [RAG] Deck: ") + deckName);
    logLine(QStringLiteral("📚 [RAG] useRecentCards: %1, sample cards: %2, cached recent cards: %3")
                .arg(useRecentCards ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(sampleCards.size())
                .arg(cachedRecentCards.size()));
    logLine(QStringLiteral("📚 [RAG] Examples used: %1").arg(examples.size()));
    if (!examples.isEmpty())
        logLine(QStringLiteral("📚 [RAG] First example question: ") + examples.first().question);

    if (!examples.isEmpty()) {
        context += QStringLiteral("EXAMPLE CARDS FROM THIS DECK:\n");
        for (qsizetype i = 0; i < examples.size(); ++i) {
            context += QStringLiteral("\nExample %1:\n").arg(i + 1);
            context += QStringLiteral("Q: ") + examples[i].question + QLatin1Char('\n');
            context += QStringLiteral("A: ") + examples[i].answer + QLatin1Char('\n');
        }
        context += QStringLiteral("\nPlease create a flashcard that follows the style and format of these examples.\n");
    }
    return context;
}

QJsonObject DeckConfiguration::toJson() const
{
    QJsonArray samples;
    for (const SampleCard& card : sampleCards)
        samples.append(card.toJson());
    QJsonObject object{
        {QStringLiteral("id"), json::uuidString(id)},
        {QStringLiteral("deckName"), deckName},
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("sampleCards"), samples},
        {QStringLiteral("useRecentCards"), useRecentCards},
    };
    // Unset optionals are omitted rather than written as null. For preferredGender this does not
    // survive a round trip: fromJson reads a missing key as "m".
    if (deckId)
        object.insert(QStringLiteral("deckId"), QJsonValue(*deckId));
    // A list that is set but empty is written as an empty array and so stays distinct from an
    // unset one when read back.
    if (sampleNoteIds) {
        QJsonArray ids;
        for (qint64 noteId : *sampleNoteIds)
            ids.append(QJsonValue(noteId));
        object.insert(QStringLiteral("sampleNoteIds"), ids);
    }
    if (targetLanguage)
        object.insert(QStringLiteral("targetLanguage"), *targetLanguage);
    if (preferredGender)
        object.insert(QStringLiteral("preferredGender"), *preferredGender);
    return object;
}

std::optional<DeckConfiguration> DeckConfiguration::fromJson(const QJsonObject& object, QString* error)
{
    // The checks inside the lambda report by throwing through JsonDecoder::fail, which abandons
    // the half-filled configuration. The caller gets an empty optional instead.
    return JsonDecoder::decode<DeckConfiguration>(
        [&] {
            const JsonDecoder in(object);
            DeckConfiguration configuration;
            configuration.id = in.requiredUuid(QStringLiteral("id"));
            configuration.deckName = in.requiredString(QStringLiteral("deckName"));
            configuration.deckId = in.optionalInt64(QStringLiteral("deckId"));
            configuration.prompt = in.requiredString(QStringLiteral("prompt"));
            const QJsonArray samples = in.requiredArray(QStringLiteral("sampleCards"));
            for (const QJsonValue& value : samples) {
                QString cardError;
                // SampleCard::fromJson reports by return value. Its message is thrown on with a
                // prefix, so one bad card rejects the configuration instead of being silently
                // skipped.
                const auto card = SampleCard::fromJson(JsonDecoder::object(value, QStringLiteral("a sample card")), &cardError);
                if (!card)
                    JsonDecoder::fail(QStringLiteral("sample card: ") + cardError);
                configuration.sampleCards.append(*card);
            }
            if (const auto ids = in.optionalArray(QStringLiteral("sampleNoteIds"))) {
                QList<qint64> noteIds;
                for (const QJsonValue& value : *ids)
                    noteIds.append(JsonDecoder::int64(value, QStringLiteral("a sample note id")));
                configuration.sampleNoteIds = noteIds;
            }
            configuration.targetLanguage = in.optionalString(QStringLiteral("targetLanguage"));
            // The defaults cover an absent or null key only; a value of the wrong type still fails
            // the decoding.
            configuration.preferredGender = in.optionalString(QStringLiteral("preferredGender")).value_or(QStringLiteral("m"));
            configuration.useRecentCards = in.optionalBool(QStringLiteral("useRecentCards")).value_or(true);
            return configuration;
        },
        error);
}

} // namespace cardora
