#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

namespace cardora {

// The pieces the speech and pronunciation services share when they call the
// backend's "generate-flashcard" function themselves.
class EdgeFunctionCall {
public:
    static constexpr int timeoutMs = 15000;
    // An answer of the function is small JSON, a few MB of Base64 at most.
    static constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;

    // The AI service's edge-function address; empty when the project URL is
    // no usable http(s) URL.
    static QUrl address(const QUrl& projectUrl);
    // POST headers: bearer token, JSON, the anonymous key.
    static QNetworkRequest request(const QUrl& projectUrl, const QString& anonKey, const QString& accessToken);
    // The body of a failure answer as text; "Unknown error" when it is no UTF-8.
    static QString bodyText(const QByteArray& body);
    // The "error" text of a JSON object body.
    static std::optional<QString> backendMessage(const QByteArray& body);
};

} // namespace cardora
