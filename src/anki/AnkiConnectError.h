#pragma once

#include "base/Errors.h"

namespace cardora {

// A failure of an AnkiConnect exchange that the add-on or the HTTP layer
// reported. Transport and decoding failures are not of this type: they reach
// the caller as the platform's own errors (HttpError, AnkiDecodingError).
class AnkiConnectError : public UserFacingError {
public:
    enum class Kind { ApiError, ConnectionFailed, AnkiNotRunning, InvalidResponse };

    static AnkiConnectError apiError(const QString& message);
    static AnkiConnectError connectionFailed();
    static AnkiConnectError ankiNotRunning();
    static AnkiConnectError invalidResponse();

    Kind kind() const { return m_kind; }
    // AnkiConnect's own message; empty for the other kinds.
    const QString& message() const { return m_message; }

private:
    AnkiConnectError(Kind kind, const QString& message, const QString& description);

    Kind m_kind;
    QString m_message;
};

// The reply's JSON could not be read as the expected result: the decoder's
// failure, passed on like the transport's.
class AnkiDecodingError : public PlatformError {
public:
    explicit AnkiDecodingError(const QString& detail);
};

// The card editor's status line after a failed save, chosen by the error's
// kind: "❌ Anki is not running" when Anki could not be reached at all
// (nothing listening, the connection lost, no usable address), otherwise
// "❌ " and the error's description.
QString saveFailureStatus(const std::exception& error);

// A media file name that is not one plain file name inside the media folder
// ("a/b.mp3", "../x", ".hidden", ""). Nothing is read or sent.
class InvalidMediaFileName : public UserFacingError {
public:
    explicit InvalidMediaFileName(const QString& name);
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

} // namespace cardora
