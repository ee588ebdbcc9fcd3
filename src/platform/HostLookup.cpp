#include "platform/HostLookup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <QCoroFuture>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <pthread.h>

namespace cardora {

namespace {

std::atomic<bool> stopped{false};

// One running lookup of a name and those who wait for it. Touched on the
// GUI thread only; its lookup holds it only to hand it back.
struct Flight {
    QElapsedTimer age;
    std::vector<std::function<void(const QHostInfo&)>> waiters;
};

QHash<QString, std::shared_ptr<Flight>>& flights()
{
    static QHash<QString, std::shared_ptr<Flight>> running;
    return running;
}

// Where a lookup's answer is handed back: made on the GUI thread at the
// first lookup, and never destroyed, as a lookup may end after the quit.
QObject* home()
{
    static auto* object = new QObject;
    return object;
}

// One asker's wait: its answer or its limit, whichever comes first, once;
// gone with the asker's context.
class Waiter : public QObject {
public:
    Waiter(QObject* context, HostLookup::Done done)
        : QObject(context)
        , m_done(std::move(done))
    {
    }

    void settle(const LookupAnswer& answer)
    {
        if (m_settled)
            return;
        m_settled = true;
        deleteLater();
        const HostLookup::Done done = std::move(m_done);
        done(answer);
    }

private:
    HostLookup::Done m_done;
    bool m_settled = false;
};

LookupAnswer answerFrom(const QString& host, const QHostInfo& info)
{
    if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
        return {};
    // Qt's own words for a request whose host has no address.
    return {LookupAnswer::Outcome::notFound, QCoreApplication::translate("QHttp", "Host %1 not found").arg(host)};
}

void startFlight(const QString& host, const std::shared_ptr<Flight>& flight)
{
    QObject* const back = home();
    HostLookup::threads().start([host, flight, back] {
        // Named for whoever counts a process's threads.
        pthread_setname_np(pthread_self(), "Host lookup");
        // fromName puts what it finds into Qt's lookup cache.
        const QHostInfo info = stopped.load() ? QHostInfo() : QHostInfo::fromName(host);
        QMetaObject::invokeMethod(
            back,
            [host, flight, info] {
                if (flights().value(host) == flight)
                    flights().remove(host);
                const auto waiters = std::move(flight->waiters);
                for (const auto& waiter : waiters)
                    waiter(info);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

QThreadPool& HostLookup::threads()
{
    static auto* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("Host lookup"));
        // Kept from their first use where nobody made them at the start.
        made->setExpiryTimeout(-1);
        made->setMaxThreadCount(threadCount);
        return made;
    }();
    return *pool;
}

bool HostLookup::isAddress(const QString& host)
{
    return host.isEmpty() || !QHostAddress(host).isNull();
}

void HostLookup::lookUp(const QString& host, int timeoutMs, QObject* context, Done done)
{
    if (isAddress(host)) {
        done({});
        return;
    }
    home();
    auto* waiter = new Waiter(context, std::move(done));
    QTimer::singleShot(std::max(timeoutMs, 0), Qt::PreciseTimer, waiter, [waiter] {
        waiter->settle({LookupAnswer::Outcome::timedOut, QStringLiteral("The request timed out.")});
    });
    std::shared_ptr<Flight> flight = flights().value(host);
    if (!flight || flight->age.hasExpired(joinLimitMs)) {
        flight = std::make_shared<Flight>();
        flight->age.start();
        flights().insert(host, flight);
        startFlight(host, flight);
    }
    flight->waiters.push_back([host, asker = QPointer<Waiter>(waiter)](const QHostInfo& info) {
        if (asker)
            asker->settle(answerFrom(host, info));
    });
}

QCoro::Task<LookupAnswer> HostLookup::lookUp(QString host, int timeoutMs, QObject* owner)
{
    if (isAddress(host))
        co_return LookupAnswer{};
    auto promise = std::make_shared<QPromise<LookupAnswer>>();
    QFuture<LookupAnswer> future = promise->future();
    promise->start();
    const Done done = [promise](const LookupAnswer& answer) {
        if (promise->future().isFinished())
            return;
        promise->addResult(answer);
        promise->finish();
    };
    // Gone with this frame: an answer after it is dropped.
    auto context = std::make_unique<QObject>();
    if (owner) {
        QObject::connect(owner, &QObject::destroyed, context.get(), [done] {
            done({LookupAnswer::Outcome::timedOut, QStringLiteral("The request timed out.")});
        });
    }
    lookUp(host, timeoutMs, context.get(), done);
    co_await future;
    co_return future.result();
}

void HostLookup::keepFresh(std::function<QString()> host, QObject* context)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, host = std::move(host)] {
        lookUp(host(), renewalMs, timer, [](const LookupAnswer&) {});
    });
    timer->start(renewalMs);
}

void HostLookup::stop()
{
    stopped.store(true);
}

} // namespace cardora
