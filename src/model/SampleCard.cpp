/*
 * Converts a sample card to a JSON object and back under the same four keys, with reading done
 * through JsonDecoder so that a failure gives no card.
 */
#include "model/SampleCard.h"

#include "model/JsonDecoder.h"
#include "base/Json.h"

namespace cardora {

QJsonObject SampleCard::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), json::uuidString(id)},
        {QStringLiteral("question"), question},
        {QStringLiteral("answer"), answer},
    };
    // A card without a note gets no "noteId" key at all, so its object holds three keys.
    if (noteId)
        object.insert(QStringLiteral("noteId"), QJsonValue(*noteId));
    return object;
}

std::optional<SampleCard> SampleCard::fromJson(const QJsonObject& object, QString* error)
{
    return JsonDecoder::decode<SampleCard>(
        [&] {
            const JsonDecoder in(object);
            SampleCard card;
            // Replaces the random id that a new SampleCard starts with, so a card keeps its
            // identity through saving and loading.
            card.id = in.requiredUuid(QStringLiteral("id"));
            card.question = in.requiredString(QStringLiteral("question"));
            card.answer = in.requiredString(QStringLiteral("answer"));
            card.noteId = in.optionalInt64(QStringLiteral("noteId"));
            return card;
        },
        error);
}

} // namespace cardora
