/*
 * Keeps named secrets as base64 strings in one JSON object. A change runs load, edits the whole
 * object and hands it to store, which tries save and leaves a refused result in m_unsaved. From
 * then on load answers from m_unsaved rather than the file, so later reads and changes build on
 * the newest state until a timer tick, another change or the destructor gets it written.
 */
#include "platform/FileSecretStore.h"

#include "base/AtomicFile.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace cardora {

FileSecretStore::FileSecretStore(QString path)
    : m_path(std::move(path))
{
    m_retryTimer.setInterval(retryIntervalMs);
    // The timer is its own context object, so the connection and the captured this end with the
    // member.
    QObject::connect(&m_retryTimer, &QTimer::timeout, &m_retryTimer, [this] { retry(); });
}

FileSecretStore::~FileSecretStore()
{
    // Cardora quits: the last chance to store what the disk refused.
    if (m_unsaved)
        retry();
}

QCoro::Task<std::optional<QByteArray>> FileSecretStore::read(QString key)
{
    co_return value(key);
}

std::optional<QByteArray> FileSecretStore::value(const QString& key) const
{
    // An unreadable file counts as empty here, so the caller cannot tell it from an absent key.
    const QJsonValue value = load().value_or(QJsonObject()).value(key);
    if (!value.isString())
        return std::nullopt;
    return QByteArray::fromBase64(value.toString().toLatin1());
}

void FileSecretStore::write(const QString& key, const QByteArray& value)
{
    // None must not become an empty object: storing that would replace the file and lose its other
    // secrets.
    std::optional<QJsonObject> loaded = load();
    if (!loaded)
        return notWritten();
    QJsonObject& object = *loaded;
    object.insert(key, QString::fromLatin1(value.toBase64()));
    store(object);
}

void FileSecretStore::remove(const QString& key)
{
    std::optional<QJsonObject> loaded = load();
    if (!loaded)
        return notWritten();
    QJsonObject& object = *loaded;
    // An absent key needs no write; the change counts as kept, and a pending m_unsaved stays for
    // the timer.
    if (!object.contains(key)) {
        m_lastChangeRefused = false;
        return;
    }
    object.remove(key);
    store(object);
}

std::optional<QJsonObject> FileSecretStore::load() const
{
    if (m_unsaved)
        return *m_unsaved;
    const WholeFile whole = readWholeFile(m_path);
    if (whole.status == WholeFile::Status::missing)
        return QJsonObject();
    if (whole.status == WholeFile::Status::couldNotRead) {
        // Not corrupt: the session in it may be read next time.
        logLine(QStringLiteral("⚠️ Cannot read %1: %2").arg(m_path, whole.error));
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(whole.bytes);
    // An empty file lands here too, since no bytes parse to a null document.
    if (!document.isObject()) {
        setAsideCorruptFile(m_path);
        return QJsonObject();
    }
    return document.object();
}

void FileSecretStore::notWritten()
{
    m_lastChangeRefused = true;
    logLine(QStringLiteral("⚠️ Not writing %1: it could not be read, so it is left as it is").arg(m_path));
}

void FileSecretStore::store(const QJsonObject& object)
{
    m_lastChangeRefused = false;
    // Read before m_unsaved changes, so a run of failures logs once at its start and once at its
    // end.
    const bool failingBefore = m_unsaved.has_value();
    if (const std::optional<QString> error = save(object)) {
        if (!failingBefore)
            logLine(QStringLiteral("⚠️ Cannot write %1: %2 - kept in memory and written again later").arg(m_path, *error));
        m_unsaved = object;
        m_retryTimer.start();
        return;
    }
    if (failingBefore)
        logLine(QStringLiteral("💾 Wrote %1 after an earlier failure").arg(m_path));
    m_unsaved.reset();
    m_retryTimer.stop();
}

void FileSecretStore::retry()
{
    if (!m_unsaved)
        return;
    // A copy, because store overwrites or resets the very member a reference would point into.
    const QJsonObject pending = *m_unsaved;
    store(pending);
}

std::optional<QString> FileSecretStore::save(const QJsonObject& object)
{
    // What took the file's place since it was read is not ours to replace.
    if (const QString notAFile = whyNotReplaceable(m_path); !notAFile.isEmpty())
        return notAFile;
    // A temporary file is created with mode 0600 from the start, so the
    // secrets are never readable by others, not even for a moment.
    const QFileInfo info(m_path);
    makePrivatePath(info.absolutePath());
    // Made beside the target because rename is atomic only within one file system.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    temporary.setAutoRemove(true);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Synced before the rename, so that a crash does not leave the final name on unwritten data.
    bool ok = temporary.open() && temporary.write(bytes) == bytes.size() && temporary.flush()
        && ::fsync(temporary.handle()) == 0;
    QString error = temporary.errorString();
    if (ok) {
        temporary.close();
        // std::rename replaces an existing target, which QFile::rename refuses to do.
        ok = std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(m_path).constData()) == 0;
        if (ok)
            temporary.setAutoRemove(false);
        else
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!ok)
        return error;
    return std::nullopt;
}

} // namespace cardora
