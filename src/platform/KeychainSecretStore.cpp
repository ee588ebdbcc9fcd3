#include "platform/KeychainSecretStore.h"

#include "base/Log.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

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
    // The session must be known the moment the app starts, but QtKeychain
    // only reads asynchronously. The read runs on a thread of its own with
    // its own event loop while this thread waits without processing events,
    // so none of our code can run in between.
    struct Outcome {
        ReadResult result;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread* reader = QThread::create([outcome, service = m_service, key] {
        QKeychain::ReadPasswordJob job(service);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        bool finished = false;
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
            finished = true;
            loop.quit();
        });
        job.start();
        if (!finished)
            loop.exec();
        switch (job.error()) {
        case QKeychain::NoError:
            outcome->result.answered = true;
            outcome->result.found = true;
            outcome->result.value = job.binaryData();
            break;
        case QKeychain::EntryNotFound:
            outcome->result.answered = true;
            break;
        default:
            outcome->error = job.errorString();
            break;
        }
    });
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start();
    if (!reader->wait(QDeadlineTimer(readTimeoutMs))) {
        // The reader finishes on its own later and deletes itself.
        logLine(QStringLiteral("⚠️ The Secret Service did not answer within %1 s").arg(readTimeoutMs / 1000));
        return {};
    }
    if (!outcome->error.isEmpty())
        logLine(QStringLiteral("⚠️ Secret Service: %1").arg(outcome->error));
    return outcome->result;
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
