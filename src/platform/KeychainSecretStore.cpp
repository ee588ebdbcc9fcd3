#include "platform/KeychainSecretStore.h"

#include "platform/Log.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace cardora {

namespace {
// How long a read may wait for the Secret Service before it counts as absent.
constexpr int readTimeoutMs = 5000;
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
{
}

KeychainSecretStore::~KeychainSecretStore() = default;

bool KeychainSecretStore::answers()
{
    return readNow(QStringLiteral("cardora.probe")).answered;
}

std::optional<QByteArray> KeychainSecretStore::read(const QString& key)
{
    if (auto pending = m_unconfirmed.constFind(key); pending != m_unconfirmed.constEnd())
        return *pending;
    const ReadResult result = readNow(key);
    if (!result.found)
        return std::nullopt;
    return result.value;
}

KeychainSecretStore::ReadResult KeychainSecretStore::readNow(const QString& key)
{
    // The session must be known when the app starts, before anything else
    // runs, so this one read waits for the Secret Service (briefly, and
    // ignoring user input while it waits).
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);

    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    connect(job, &QKeychain::Job::finished, &loop, [done, &loop] {
        *done = true;
        loop.quit();
    });
    job->start();
    if (!*done) {
        QTimer::singleShot(readTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    ReadResult result;
    if (!*done) {
        // Let the job finish on its own and clean up after itself.
        job->disconnect(&loop);
        connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        logLine(QStringLiteral("⚠️ The Secret Service did not answer within %1 s").arg(readTimeoutMs / 1000));
        return result;
    }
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
    return result;
}

void KeychainSecretStore::write(const QString& key, const QByteArray& value)
{
    m_unconfirmed.insert(key, value);
    m_pending.push_back({key, value});
    startNext();
}

void KeychainSecretStore::remove(const QString& key)
{
    m_unconfirmed.insert(key, std::nullopt);
    m_pending.push_back({key, std::nullopt});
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
    const bool removing = !next.value;
    const QString key = next.key;
    connect(job, &QKeychain::Job::finished, this, [this, key, removing](QKeychain::Job* finished) {
        const auto error = finished->error();
        if (error != QKeychain::NoError && !(removing && error == QKeychain::EntryNotFound))
            logLine(QStringLiteral("⚠️ Secret Service: %1").arg(finished->errorString()));
        const bool laterForKey = std::any_of(m_pending.begin(), m_pending.end(),
                                             [&key](const Pending& p) { return p.key == key; });
        if (!laterForKey)
            m_unconfirmed.remove(key);
        m_running = false;
        startNext();
    });
    job->start();
}

} // namespace cardora
