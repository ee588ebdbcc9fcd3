/*
 * Decodes the body of an accepted AI reply into choices and optional token usage, checking the
 * shape level by level. The first mismatch throws through one helper, so callers get a complete
 * response or an exception, never a partly filled one. Absent or null usage is normal and stays
 * empty.
 */
#include "ai/OpenRouterResponse.h"

#include "base/Errors.h"
#include "base/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cardora {

namespace {
// Marked noreturn because the checks below continue as if they had passed, for example reading the
// document as an object right after testing it.
[[noreturn]] void fail(const QString& what)
{
    throw PlatformError(QStringLiteral("The AI reply could not be read: ") + what);
}

// Distinguishes a count that was not reported, which gives nothing, from one that is present but
// unusable, which rejects the whole reply.
std::optional<qint64> optionalCount(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const auto number = json::int64(value);
    if (!number)
        fail(QStringLiteral("\"%1\" is not an integer.").arg(key));
    return number;
}
} // namespace

OpenRouterResponse OpenRouterResponse::fromJson(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        fail(QStringLiteral("it is not valid JSON (%1).").arg(parseError.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("it is not a JSON object."));
    const QJsonObject object = document.object();

    const QJsonValue choices = object.value(QStringLiteral("choices"));
    if (!choices.isArray())
        fail(QStringLiteral("\"choices\" is missing or not a list."));

    OpenRouterResponse response;
    // One malformed choice rejects all of them. An empty list passes and gives no choices, so
    // callers must check before taking the first.
    for (const QJsonValue& choiceValue : choices.toArray()) {
        if (!choiceValue.isObject())
            fail(QStringLiteral("a choice is not an object."));
        const QJsonValue message = choiceValue.toObject().value(QStringLiteral("message"));
        if (!message.isObject())
            fail(QStringLiteral("a choice has no \"message\"."));
        const QJsonValue content = message.toObject().value(QStringLiteral("content"));
        if (!content.isString())
            fail(QStringLiteral("a message has no text \"content\"."));
        response.choices.append(OpenRouterChoice{OpenRouterMessage{content.toString()}});
    }

    // An empty object still sets usage, with its three counts missing; a null or absent one leaves
    // usage itself unset. Other types, such as a list, are an error.
    const QJsonValue usage = object.value(QStringLiteral("usage"));
    if (usage.isObject()) {
        const QJsonObject counts = usage.toObject();
        OpenRouterUsage read;
        read.promptTokens = optionalCount(counts, QStringLiteral("prompt_tokens"));
        read.completionTokens = optionalCount(counts, QStringLiteral("completion_tokens"));
        read.totalTokens = optionalCount(counts, QStringLiteral("total_tokens"));
        response.usage = read;
    } else if (!usage.isUndefined() && !usage.isNull()) {
        fail(QStringLiteral("\"usage\" is not an object."));
    }
    return response;
}

} // namespace cardora
