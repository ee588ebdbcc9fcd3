#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace cardora {

class SupabaseService;

// Speaks a sentence through the backend's "text_to_speech" request and
// writes the MP3 it sends as Base64 into a new file of the temporary folder
// ("tts_<UUID>.mp3"). Needs a signed-in user. Holds nothing between calls.
class TextToSpeechService {
public:
    explicit TextToSpeechService(SupabaseService& account, QString temporaryFolder = {});

    // Where the recordings are written.
    const QString& temporaryFolder() const { return m_temporaryFolder; }

    // Never fails: nothing when no audio could be had (logged).
    QCoro::Task<std::optional<QUrl>> generateAudio(QString text, QString languageCode,
                                                   std::optional<QString> gender) const;
    // Throws TTSError, or the account's, the transport's, the JSON reader's
    // or the file system's failure.
    QCoro::Task<QUrl> generateSpeech(QString text, QString languageCode, QString gender) const;

    static QByteArray requestBody(const QString& text, const QString& languageCode, const QString& gender);
    // Standard Base64 with padding and nothing else (no line breaks, no
    // URL alphabet); nothing when the text is not exactly that.
    static std::optional<QByteArray> decodeStrictBase64(const QString& text);
    // The audio in an accepted answer of the function; throws when the
    // answer is anything else.
    static QByteArray readSpeechAnswer(const QByteArray& body);

private:
    QPointer<SupabaseService> m_account;
    QString m_temporaryFolder;
};

} // namespace cardora
