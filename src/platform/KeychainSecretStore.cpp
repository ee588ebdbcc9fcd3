/*
 * Keeps secrets in the Secret Service through asynchronous QtKeychain jobs, with a file to turn
 * to. A change goes through apply() into m_unconfirmed and the m_pending queue, which startNext()
 * works off one job at a time, emitting pendingWritesDone when it is empty. A read looks in
 * m_unconfirmed first, then in the file if the store has turned to it, and otherwise asks the
 * service. Once m_fallback is set it is never cleared, so later reads and changes go to the file.
 * Coroutines here can outlive the store, so they check a QPointer after waiting.
 */
#include "platform/KeychainSecretStore.h"

#include "base/Log.h"
#include "platform/FileSecretStore.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>


namespace cardora {

namespace {
// A read still waiting this long is logged; it goes on waiting: a locked
// keyring asks for its password first, and its answer still counts.
constexpr int slowReadMs = 5000;
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, QString fallbackPath, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_fallbackPath(std::move(fallbackPath))
{
}

KeychainSecretStore::~KeychainSecretStore() = default;

QCoro::Task<bool> KeychainSecretStore::answers()
{
    if (m_fallback)
        co_return false;
    if (m_serviceAnswered)
        co_return true;
    // The key need not exist: EntryNotFound also counts as an answer.
    const ReadResult result = co_await readFromService(QStringLiteral("cardora.probe"));
    co_return result.answered;
}

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString key)
{
    // A queued removal is held as an empty optional, so it reads as nothing although the service
    // may still hold the old value.
    if (auto pending = m_unconfirmed.constFind(key); pending != m_unconfirmed.constEnd())
        co_return *pending;
    if (m_fallback)
        co_return m_fallback->value(key);
    QPointer<KeychainSecretStore> self(this);
    const ReadResult result = co_await readFromService(key);
    // The store may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return std::nullopt;
    // A write made while the read was out wins over what the read found.
    if (auto pending = m_unconfirmed.constFind(key); pending != m_unconfirmed.constEnd())
        co_return *pending;
    if (!result.answered) {
        // A service that has answered before is not given up for one failed read: the caller gets
        // nothing and the store stays with the service. Only a service that never answered makes a
        // read turn to the file.
        if (m_serviceAnswered || m_fallbackPath.isEmpty())
            co_return std::nullopt;
        turnToFallback();
        co_return m_fallback->value(key);
    }
    if (!result.found)
        co_return leftInFile(key);
    co_return result.value;
}

std::optional<QByteArray> KeychainSecretStore::leftInFile(const QString& key) const
{
    if (m_fallbackPath.isEmpty() || !QFileInfo::exists(m_fallbackPath))
        return std::nullopt;
    return FileSecretStore(m_fallbackPath).value(key);
}

void KeychainSecretStore::forgetInFile(const QString& key)
{
    // The file is changed only when it really holds the key.
    if (leftInFile(key))
        FileSecretStore(m_fallbackPath).remove(key);
}

QCoro::Task<KeychainSecretStore::ReadResult> KeychainSecretStore::readFromService(QString key)
{
    QPointer<KeychainSecretStore> self(this);
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    // error() and binaryData() are read after the job has finished, so it must not delete itself;
    // deleteLater() below does it instead.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    // The job may finish before we get to wait for it.
    auto finished = std::make_shared<bool>(false);
    // A signal emitted inside start() would come before the co_await, which would then wait for
    // good; the flag records it.
    connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
    job->start();
    if (!*finished) {
        // With the job as context, the warning is dropped if the job is deleted before the time is
        // up.
        QTimer::singleShot(slowReadMs, job, [] {
            logLine(QStringLiteral("⚠️ The Secret Service did not answer within %1 s - still waiting for it")
                        .arg(slowReadMs / 1000));
        });
        // Without the library's time-out: the job always ends, with an
        // answer or an error (no service, refused, bus time-out).
        co_await qCoro(job, &QKeychain::Job::finished);
    }
    ReadResult result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.answered = true;
        result.found = true;
        result.value = job->binaryData();
        break;
    case QKeychain::EntryNotFound:
        result.answered = true;
        break;
    default:
        logLine(QStringLiteral("⚠️ Secret Service: %1").arg(job->errorString()));
        break;
    }
    job->deleteLater();
    // The job does not belong to the store and the result is local, so both survive a store
    // destroyed meanwhile; only the member needs the check.
    if (self && result.answered)
        m_serviceAnswered = true;
    co_return result;
}

QCoro::Task<void> KeychainSecretStore::writesSettled()
{
    QPointer<KeychainSecretStore> self(this);
    // A keyring may first ask the user for a password, which takes what it takes.
    while (self && self->hasPendingWrites())
        co_await qCoro(self.data(), &KeychainSecretStore::pendingWritesDone);
}

bool KeychainSecretStore::lastChangeKept() const
{
    return !m_fallback || m_fallback->lastChangeKept();
}

void KeychainSecretStore::turnToFallback()
{
    // A failed read and a failed write can both lead here; a second call keeps the file store
    // already made.
    if (m_fallback)
        return;
    logLine((m_serviceAnswered ? QStringLiteral("⚠️ The Secret Service does not store secrets: the session is kept in %1, readable only by you")
                               : QStringLiteral("⚠️ No Secret Service answered: the session is kept in %1, readable only by you"))
                .arg(m_fallbackPath));
    m_fallback = std::make_unique<FileSecretStore>(m_fallbackPath);
}

void KeychainSecretStore::write(const QString& key, const QByteArray& value)
{
    apply({key, value});
}

void KeychainSecretStore::remove(const QString& key)
{
    apply({key, std::nullopt});
}

void KeychainSecretStore::apply(const Pending& operation)
{
    // Goes straight to the file only when nothing is queued or running. Otherwise an older change,
    // still waiting, would be written after this one and undo it.
    if (m_fallback && m_pending.empty() && !m_running) {
        if (operation.value)
            m_fallback->write(operation.key, *operation.value);
        else
            m_fallback->remove(operation.key);
        return;
    }
    m_unconfirmed.insert(operation.key, operation.value);
    m_pending.push_back(operation);
    startNext();
}

void KeychainSecretStore::startNext()
{
    if (m_running)
        return;
    if (m_pending.empty()) {
        emit pendingWritesDone();
        return;
    }
    const Pending next = m_pending.front();
    m_pending.pop_front();
    if (m_fallback) {
        // Writes queued before the store turned to its file go there too.
        if (next.value)
            m_fallback->write(next.key, *next.value);
        else
            m_fallback->remove(next.key);
        // The key stays unconfirmed while a later change for it is queued, because m_unconfirmed
        // holds that later value.
        if (std::none_of(m_pending.begin(), m_pending.end(), [&next](const Pending& p) { return p.key == next.key; }))
            m_unconfirmed.remove(next.key);
        startNext();
        return;
    }
    // Set before the job starts, so that a change made meanwhile only queues and the service gets
    // changes in the order they were asked for.
    m_running = true;

    QKeychain::Job* job = nullptr;
    if (next.value) {
        auto* write = new QKeychain::WritePasswordJob(m_service);
        write->setBinaryData(*next.value);
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(m_service);
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(next.key);
    // With the store as context, the handler does not run once the store is gone; the job still
    // deletes itself.
    connect(job, &QKeychain::Job::finished, this, [this, next](QKeychain::Job* finished) {
        const auto error = finished->error();
        const bool removing = !next.value;
        // Removing an entry that is not there has reached its goal, so it counts as confirmed.
        if (error == QKeychain::NoError || (removing && error == QKeychain::EntryNotFound)) {
            m_serviceAnswered = true;
            forgetInFile(next.key);
        } else if (!m_fallbackPath.isEmpty()) {
            // A secret the Secret Service will not keep would be lost at the
            // next start: the file keeps it instead.
            logLine(QStringLiteral("⚠️ Secret Service: %1").arg(finished->errorString()));
            turnToFallback();
            // Back to the front, ahead of newer changes: startNext() below then writes it to the
            // file first. Being queued again also keeps its key in m_unconfirmed.
            m_pending.push_front(next);
        } else {
            logLine(QStringLiteral("⚠️ Secret Service: %1").arg(finished->errorString()));
        }
        // With A=1 running and A=2 queued, confirming A=1 must leave A in m_unconfirmed, or a read
        // would get 1 instead of 2.
        const bool laterForKey = std::any_of(m_pending.begin(), m_pending.end(),
                                             [&next](const Pending& p) { return p.key == next.key; });
        if (!laterForKey)
            m_unconfirmed.remove(next.key);
        m_running = false;
        startNext();
    });
    job->start();
}

} // namespace cardora
