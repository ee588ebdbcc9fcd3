#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace cardora {

// Token counts the model reports; each may be missing.
struct OpenRouterUsage {
    std::optional<qint64> promptTokens;      // "prompt_tokens"
    std::optional<qint64> completionTokens;  // "completion_tokens"
    std::optional<qint64> totalTokens;       // "total_tokens"

    friend bool operator==(const OpenRouterUsage&, const OpenRouterUsage&) = default;
};

struct OpenRouterMessage {
    QString content;
};

struct OpenRouterChoice {
    OpenRouterMessage message;
};

// The body of an accepted edge-function reply. Members not listed are ignored.
struct OpenRouterResponse {
    QList<OpenRouterChoice> choices;
    std::optional<OpenRouterUsage> usage;

    // Throws PlatformError (the decoder's error) when the body does not have
    // this shape: not a JSON object, "choices" missing, a choice without a
    // text "content", a token count that is not an integer.
    static OpenRouterResponse fromJson(const QByteArray& body);
};

} // namespace cardora
