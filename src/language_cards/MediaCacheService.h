#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace cardora {

// The media cache of the language-card workflow: audio, images and SVG files
// that end up in Anki notes, kept in one folder whose file names are the
// names asked of Anki when they are uploaded (Anki answers with the name a
// note cites). Nothing is indexed or evicted, and the folder may be emptied
// at any time. A file stands only for the bytes it holds: sounds and
// pictures are never reused or replaced by name alone. Every file is
// written atomically, so a file cut short by a crash never passes for one
// already cached, and every name is one plain file name inside the folder.
class MediaCacheService {
public:
    static constexpr qsizetype maxWordLength = 50;
    // Every name is at most this many bytes of UTF-8, well under the 255 of
    // the file systems: a writer's temporary file adds ".XXXXXX" to it, and
    // Anki "-<40 hex>" to a name it already holds other bytes under.
    static constexpr qsizetype maxNameBytes = 200;
    static constexpr qint64 maxMediaBytes = 32 * 1024 * 1024;
    static constexpr int downloadTimeoutMs = 30000;

    // The application's cache (~/.cache/CardoraLangMedia), made by its owner:
    // the first one made and still alive.
    static MediaCacheService& shared();

    // A cache on the given folder. The folder and its missing parents are
    // created; a failure to create them is ignored here.
    explicit MediaCacheService(QString cacheDirectory);
    ~MediaCacheService();
    // A copy is a handle on the same folder, never the application's cache.
    MediaCacheService(const MediaCacheService&) = default;
    MediaCacheService& operator=(const MediaCacheService&) = default;

    const QString& cacheDirectory() const { return m_cacheDirectory; }
    // Time-out and size cap of audio downloads and copies.
    void setTransferLimits(int timeoutMs, qint64 maxBytes)
    {
        m_timeoutMs = timeoutMs;
        m_maxBytes = maxBytes;
    }
    QString filePath(const QString& fileName) const;
    // Whether the folder holds a file of that name (the folder may have
    // been emptied since the name was given).
    bool holdsFile(const QString& fileName) const;

    // "<language>_<word>[_<suffix>]_audio.mp3". The sound is read from a
    // local file or downloaded from an http(s) location (status 200 only,
    // else downloadFailed) every time, and its bytes decide: a file of that
    // name holding the same bytes is reused untouched; one holding other
    // bytes (a word that cleans alike, "co-op" and "coop", or an older
    // recording) stays, and the sound goes under hashedAudioFileName. No
    // record of which word a file was made for is needed, after a restart
    // as before: the bytes are the sound. Reading, comparing and writing
    // run on a worker thread.
    QCoro::Task<QString> cacheAudio(QUrl location, QString word, QString languageCode,
                                    std::optional<QString> suffix) const;
    // A sound the folder lost, had again from location and kept under the
    // name a card knows it by; should that name hold other bytes by now,
    // under the word's hashed name without a suffix. Fails as cacheAudio
    // does, and with fileSystemError for a name that is not one plain file
    // name.
    QCoro::Task<QString> restoreAudio(QUrl location, QString fileName, QString word, QString languageCode) const;
    // "<language>_<word>_image.jpg", the bytes as a card stores them: a
    // picture a card cannot show as it is is written as PNG here, once (a
    // caller that wrote it already uses cacheDecodedImage), every other
    // kept unchanged. When a file of that name in
    // the folder already holds other bytes (a picture a save may still be
    // reading) the name gets a hash of the content instead of replacing it.
    // The bytes must decode as a picture (invalidImageData). The decode, the
    // comparison and the write run on a worker thread.
    QCoro::Task<QString> cacheImage(QByteArray data, QString word, QString languageCode) const;
    // The same for a picture already decoded elsewhere (the recognition of
    // a diagram): it is not decoded again.
    QCoro::Task<QString> cacheDecodedImage(QByteArray data, QString word, QString languageCode) const;
    // Write the text as UTF-8 under the given name and return it; a name that
    // is not one plain file name fails with fileSystemError.
    QString saveStrokeOrderSVG(const QString& svg, const QString& fileName) const;
    QCoro::Task<QString> saveSVG(QString svg, QString fileName) const;

    // The word part of a name: only letters, marks and digits, at most 50
    // of them, "unknown" when none is left.
    static QString sanitizeFilename(const QString& word);
    // Language codes and suffixes keep their text, less what would leave
    // the folder: "/", "\", NUL and other control characters.
    static QString namePart(const QString& text);
    // One file name inside the folder, within maxNameBytes.
    static bool isPlainFileName(const QString& name);
    // Every name is made here: "<head><word><tail><ending>" within
    // maxNameBytes. The word is cut first, at a grapheme boundary (a name
    // that fits is left as it is); only when even without the word the
    // name would not fit are tail and head cut too. The ending (a hash, the
    // kind of file) is never cut, and the name never starts with a dot.
    static QString boundedName(const QString& head, const QString& word, const QString& tail, const QString& ending);
    static QString audioFileName(const QString& word, const QString& languageCode,
                                 const std::optional<QString>& suffix);
    // The audio name with the content's hash: "<language>_<word>[_<suffix>]_<16 hex>_audio.mp3".
    static QString hashedAudioFileName(const QString& word, const QString& languageCode,
                                       const std::optional<QString>& suffix, const QByteArray& data);
    static QString imageFileName(const QString& word, const QString& languageCode);
    // The image name with the content's hash: "<language>_<word>_<16 hex>_image.jpg".
    static QString hashedImageFileName(const QString& word, const QString& languageCode, const QByteArray& data);

private:
    QCoro::Task<QString> cacheImageChecked(QByteArray data, QString word, QString languageCode, bool decode) const;
    // Thread-safe: no logging, nothing shared.
    static QString storeImageIn(const QString& folder, const QByteArray& data, const QString& word,
                                const QString& languageCode, bool decode);
    // The usual and the hashed name for a sound's bytes.
    using AudioNames = std::function<std::pair<QString, QString>(const QByteArray&)>;
    static QCoro::Task<QString> storeAudioIn(QString folder, QUrl location, AudioNames names, int timeoutMs,
                                             qint64 maxBytes);
    // Thread-safe. The bytes of a local file of at most maxBytes.
    static QByteArray readLocalFile(const QString& path, qint64 maxBytes);
    // Thread-safe. Keeps the bytes under name, or under hashedName when a
    // file of that name holds other bytes; a file already holding them is
    // left untouched. Returns the name used.
    static QString keepIn(const QString& folder, const QString& name, const QString& hashedName,
                          const QByteArray& data);
    // Thread-safe: whether path is a plain file holding exactly these bytes.
    static bool holdsBytes(const QString& path, const QByteArray& data);
    static void writeFile(const QString& path, const QByteArray& data);

    QString m_cacheDirectory;
    int m_timeoutMs = downloadTimeoutMs;
    qint64 m_maxBytes = maxMediaBytes;
};

} // namespace cardora
