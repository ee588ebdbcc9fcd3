#pragma once

#include "model/PronunciationResult.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace cardora {

class SupabaseService;

// Finds a native speaker's recording of a word through the backend's
// "pronunciation" request and downloads it into a new file of the
// temporary folder ("forvo_<UUID>.mp3"). Needs a signed-in user.
class PronunciationService {
public:
    // A recording is an MP3 of a word; anything larger is not one.
    static constexpr qint64 maxRecordingBytes = 10 * 1024 * 1024;
    static constexpr int downloadTimeoutMs = 30000;

    explicit PronunciationService(SupabaseService& account, QString temporaryFolder = {});

    // Where the recordings are downloaded to.
    const QString& temporaryFolder() const { return m_temporaryFolder; }

    // Time-out and size cap of the recording's download.
    void setDownloadLimits(int timeoutMs, qint64 maxBytes)
    {
        m_downloadTimeoutMs = timeoutMs;
        m_maxRecordingBytes = maxBytes;
    }

    // Never fails: nothing when no recording could be had (logged).
    QCoro::Task<std::optional<PronunciationResult>> fetchPronunciation(QString word, QString languageCode,
                                                                       std::optional<QString> countryCode,
                                                                       std::optional<QString> gender) const;
    // Throws PronunciationError, or the account's, the transport's, the
    // JSON reader's or the file system's failure.
    QCoro::Task<PronunciationResult> fetchFromForvo(QString word, QString languageCode,
                                                    std::optional<QString> countryCode,
                                                    std::optional<QString> gender) const;

    // The compact JSON body of the request.
    static QByteArray requestBody(const QString& word, const QString& languageCode,
                                  const std::optional<QString>& countryCode, const QString& gender);
    // The recording's web address in an accepted answer of the function for
    // languageCode; throws when the answer is anything else.
    static QUrl readForvoAnswer(const QByteArray& body, const QString& languageCode);

private:
    QPointer<SupabaseService> m_account;
    QString m_temporaryFolder;
    int m_downloadTimeoutMs = downloadTimeoutMs;
    qint64 m_maxRecordingBytes = maxRecordingBytes;
};

} // namespace cardora
