#include "language_cards/MediaCacheService.h"

#include "base/AppPaths.h"
#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/Log.h"
#include "base/PictureReader.h"
#include "platform/IsolatedPictureReader.h"
#include "base/Worker.h"
#include "language_cards/CardPicture.h"
#include "language_cards/MediaCacheError.h"
#include "language_cards/SharedHttpSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cardora {

using namespace Qt::StringLiterals;

namespace {
MediaCacheService* sharedCache = nullptr;
} // namespace

MediaCacheService& MediaCacheService::shared()
{
    Q_ASSERT(sharedCache);
    return *sharedCache;
}

MediaCacheService::~MediaCacheService()
{
    if (sharedCache == this)
        sharedCache = nullptr;
}

MediaCacheService::MediaCacheService(QString cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
{
    if (!sharedCache)
        sharedCache = this;
    // 0700 like our other folders: one the user removed is made again here.
    makePrivatePath(m_cacheDirectory);
}

QString MediaCacheService::filePath(const QString& fileName) const
{
    return QDir(m_cacheDirectory).filePath(fileName);
}

bool MediaCacheService::holdsFile(const QString& fileName) const
{
    return isPlainFileName(fileName) && QFileInfo(filePath(fileName)).isFile();
}

QString MediaCacheService::sanitizeFilename(const QString& word)
{
    QString kept;
    for (const char32_t scalar : word.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar))
            kept += QString::fromUcs4(&scalar, 1);
    }
    if (graphemes::count(kept) > maxWordLength)
        return graphemes::prefix(kept, maxWordLength);
    if (kept.isEmpty())
        return u"unknown"_s;
    return kept;
}

QString MediaCacheService::namePart(const QString& text)
{
    QString kept;
    for (const QChar c : text) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            continue;
        kept += c;
    }
    return kept;
}

bool MediaCacheService::isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0)) && name.toUtf8().size() <= maxNameBytes;
}

namespace {
// A name is never hidden and never "." or "..".
QString withoutLeadingDots(QString name)
{
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name;
}

// "<language>_<word>[_<suffix>]<ending>": an audio name.
QString audioName(const QString& word, const QString& languageCode, const std::optional<QString>& suffix,
                  const QString& ending)
{
    using Cache = MediaCacheService;
    const QString tail = suffix ? u'_' + Cache::namePart(*suffix) : QString();
    return Cache::boundedName(Cache::namePart(languageCode) + u'_', Cache::sanitizeFilename(word), tail, ending);
}

QString imageName(const QString& word, const QString& languageCode, const QString& ending)
{
    using Cache = MediaCacheService;
    return Cache::boundedName(Cache::namePart(languageCode) + u'_', Cache::sanitizeFilename(word), QString(), ending);
}

QString contentHash(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}
} // namespace

QString MediaCacheService::boundedName(const QString& head, const QString& word, const QString& tail,
                                       const QString& ending)
{
    const qsizetype room = maxNameBytes - ending.toUtf8().size();
    const qsizetype around = head.toUtf8().size() + tail.toUtf8().size();
    if (around <= room)
        return withoutLeadingDots(head + graphemes::prefixWithinBytes(word, room - around) + tail + ending);
    // Only a language code or suffix past all reason comes here.
    return withoutLeadingDots(graphemes::prefixWithinBytes(head + tail, room) + ending);
}

QString MediaCacheService::audioFileName(const QString& word, const QString& languageCode,
                                         const std::optional<QString>& suffix)
{
    return audioName(word, languageCode, suffix, u"_audio.mp3"_s);
}

QString MediaCacheService::hashedAudioFileName(const QString& word, const QString& languageCode,
                                               const std::optional<QString>& suffix, const QByteArray& data)
{
    return audioName(word, languageCode, suffix, u'_' + contentHash(data) + u"_audio.mp3"_s);
}

QString MediaCacheService::imageFileName(const QString& word, const QString& languageCode)
{
    return imageName(word, languageCode, u"_image.jpg"_s);
}

QString MediaCacheService::hashedImageFileName(const QString& word, const QString& languageCode,
                                               const QByteArray& data)
{
    return imageName(word, languageCode, u'_' + contentHash(data) + u"_image.jpg"_s);
}

void MediaCacheService::writeFile(const QString& path, const QByteArray& data)
{
    // 0600 like every file of ours: the words and pictures are the user's.
    QString error;
    if (!writeFileAtomically(path, data, &error))
        throw PlatformError(error);
}

bool MediaCacheService::holdsBytes(const QString& path, const QByteArray& data)
{
    // Opened only as a plain file of the right size: a FIFO in its place
    // would hold the read for ever.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != data.size())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == data;
}

QString MediaCacheService::keepIn(const QString& folder, const QString& name, const QString& hashedName,
                                  const QByteArray& data)
{
    // A file stands only for the bytes it holds. Replacing it would change
    // what a note still to be saved uploads or a card plays, and reusing it
    // would give this word another's sound: other bytes get their own name.
    const QDir dir(folder);
    const QFileInfo taken(dir.filePath(name));
    if (!taken.exists() && !taken.isSymLink()) {
        writeFile(taken.filePath(), data);
        return name;
    }
    if (holdsBytes(taken.filePath(), data))
        return name;
    if (!holdsBytes(dir.filePath(hashedName), data))
        writeFile(dir.filePath(hashedName), data);
    return hashedName;
}

QByteArray MediaCacheService::readLocalFile(const QString& path, qint64 maxBytes)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw PlatformError(source.errorString(), int(source.error()));
    if (source.size() > maxBytes)
        throw PlatformError(u"The file is larger than %1 bytes"_s.arg(maxBytes));
    QByteArray data = source.read(maxBytes + 1);
    if (source.error() != QFileDevice::NoError)
        throw PlatformError(source.errorString(), int(source.error()));
    if (data.size() > maxBytes)
        throw PlatformError(u"The file is larger than %1 bytes"_s.arg(maxBytes));
    return data;
}

QCoro::Task<QString> MediaCacheService::cacheAudio(QUrl location, QString word, QString languageCode,
                                                   std::optional<QString> suffix) const
{
    AudioNames names = [word, languageCode, suffix](const QByteArray& data) {
        return std::pair(audioFileName(word, languageCode, suffix),
                         hashedAudioFileName(word, languageCode, suffix, data));
    };
    return storeAudioIn(m_cacheDirectory, std::move(location), std::move(names), m_timeoutMs, m_maxBytes);
}

QCoro::Task<QString> MediaCacheService::restoreAudio(QUrl location, QString fileName, QString word,
                                                     QString languageCode) const
{
    if (!isPlainFileName(fileName))
        throw MediaCacheError::fileSystemError();
    AudioNames names = [fileName, word, languageCode](const QByteArray& data) {
        return std::pair(fileName, hashedAudioFileName(word, languageCode, std::nullopt, data));
    };
    const QString name = co_await storeAudioIn(m_cacheDirectory, std::move(location), std::move(names), m_timeoutMs,
                                               m_maxBytes);
    co_return name;
}

QCoro::Task<QString> MediaCacheService::storeAudioIn(QString folder, QUrl location, AudioNames names,
                                                     int timeoutMs, qint64 maxBytes)
{
    // The sound is had first, whatever the folder holds: only its bytes
    // say whether a cached file is this word's sound.
    QByteArray downloaded;
    const bool local = location.isLocalFile();
    if (!local) {
        const QString address = location.toString(QUrl::FullyEncoded);
        // Only the web is downloaded from: no embedded data, resources or other schemes.
        if (!SharedHttpSession::isFetchable(location))
            throw MediaCacheError::downloadFailed(address);
        const SharedHttpSession::Limits limits{timeoutMs, maxBytes};
        const HttpAnswer answer = co_await SharedHttpSession::get(location, limits);
        if (answer.status != 200)
            throw MediaCacheError::downloadFailed(address);
        downloaded = answer.body;
    }
    const QString source = local ? location.toLocalFile() : QString();
    auto store = [folder, local, source, downloaded, names, maxBytes] {
        const QByteArray data = local ? readLocalFile(source, maxBytes) : downloaded;
        const auto [name, hashedName] = names(data);
        return keepIn(folder, name, hashedName, data);
    };
    const QString name = co_await onWorker(std::move(store));
    co_return name;
}

QCoro::Task<QString> MediaCacheService::cacheImage(QByteArray data, QString word, QString languageCode) const
{
    return cacheImageChecked(std::move(data), std::move(word), std::move(languageCode), true);
}

QCoro::Task<QString> MediaCacheService::cacheDecodedImage(QByteArray data, QString word, QString languageCode) const
{
    return cacheImageChecked(std::move(data), std::move(word), std::move(languageCode), false);
}

QCoro::Task<QString> MediaCacheService::cacheImageChecked(QByteArray data, QString word, QString languageCode,
                                                          bool decode) const
{
    const QString folder = m_cacheDirectory;
    const qsizetype size = data.size();
    auto store = [folder, data = std::move(data), word = std::move(word), languageCode = std::move(languageCode),
                  decode] { return storeImageIn(folder, data, word, languageCode, decode); };
    const QString name = co_await onWorker(std::move(store));
    logLine(u"💾 Saved image to cache: "_s + name + u" ("_s + QString::number(size) + u" bytes)"_s);
    co_return name;
}

QString MediaCacheService::storeImageIn(const QString& folder, const QByteArray& given, const QString& word,
                                        const QString& languageCode, bool decode)
{
    QByteArray data = given;
    if (decode) {
        // The whole stream at a small scale: no full-size bitmap for a large
        // photo. A picture a card cannot show as it is is stored as a PNG.
        PictureReader::Result picture;
        if (CardPicture::needsWriting(data))
            data = CardPicture::writtenAsPng(data, &picture);
        else
            picture = IsolatedPictureReader::check(data);
        if (!picture.whyNotRead.isEmpty())
            throw PictureNotReadHere(picture.whyNotRead);
        if (picture.verdict == PictureReader::Verdict::tooLarge)
            throw MediaCacheError::imageTooLarge(picture.size);
        if (picture.verdict == PictureReader::Verdict::tookTooLong)
            throw UserFacingError(PictureReader::tookTooLongText());
        if (picture.verdict != PictureReader::Verdict::picture || data.isEmpty())
            throw MediaCacheError::invalidImageData();
    }
    return keepIn(folder, imageFileName(word, languageCode), hashedImageFileName(word, languageCode, data), data);
}

QString MediaCacheService::saveStrokeOrderSVG(const QString& svg, const QString& fileName) const
{
    if (!isPlainFileName(fileName))
        throw MediaCacheError::fileSystemError();
    writeFile(filePath(fileName), svg.toUtf8());
    return fileName;
}

QCoro::Task<QString> MediaCacheService::saveSVG(QString svg, QString fileName) const
{
    co_return saveStrokeOrderSVG(svg, fileName);
}

} // namespace cardora
