/*
 * Creates the errors of the AnkiConnect exchange with their user-visible sentences, and turns a
 * caught exception into the status line after a failed save. Named factories pair each kind with
 * its text, and the add-on's own message is kept apart for API errors. The status function accepts
 * any std::exception, since a save can also fail with transport or decoding errors of other types.
 */
#include "anki/AnkiConnectError.h"

#include "platform/HttpClient.h"

namespace cardora {

AnkiConnectError::AnkiConnectError(Kind kind, const QString& message, const QString& description)
    : UserFacingError(description)
    , m_kind(kind)
    , m_message(message)
{
}

AnkiConnectError AnkiConnectError::apiError(const QString& message)
{
    // The raw message is stored beside the prefixed sentence, so callers can examine the add-on's
    // words without stripping the prefix.
    return AnkiConnectError(Kind::ApiError, message, QStringLiteral("AnkiConnect error: ") + message);
}

AnkiConnectError AnkiConnectError::connectionFailed()
{
    return AnkiConnectError(Kind::ConnectionFailed, {},
                            QStringLiteral("Failed to connect to AnkiConnect. Make sure Anki is running."));
}

AnkiConnectError AnkiConnectError::ankiNotRunning()
{
    return AnkiConnectError(Kind::AnkiNotRunning, {},
                            QStringLiteral("Anki is not running. Please start Anki and ensure AnkiConnect is installed."));
}

AnkiConnectError AnkiConnectError::invalidResponse()
{
    return AnkiConnectError(Kind::InvalidResponse, {},
                            QStringLiteral("Received invalid response from AnkiConnect."));
}

AnkiDecodingError::AnkiDecodingError(const QString& detail)
    : PlatformError(QStringLiteral("The data couldn't be read because it isn't in the correct format. (")
                    + detail + QLatin1Char(')'))
{
}

QString saveFailureStatus(const std::exception& error)
{
    // The pointer cast gives null for other error types instead of throwing, so the kind is read
    // only after that test; transport failures are recognised by HttpError.
    const auto* anki = dynamic_cast<const AnkiConnectError*>(&error);
    if ((anki && anki->kind() == AnkiConnectError::Kind::ConnectionFailed) || HttpError::isConnectionFailure(error))
        return QStringLiteral("❌ Anki is not running");
    return QStringLiteral("❌ ") + describeError(error);
}

// Does no checking itself: the code that throws it must already have rejected the name, which is
// kept unchanged for callers.
InvalidMediaFileName::InvalidMediaFileName(const QString& name)
    : UserFacingError(QStringLiteral("Cannot upload the media file \"%1\": its name must be a plain file name "
                                     "inside the media folder.").arg(name))
    , m_name(name)
{
}

} // namespace cardora
