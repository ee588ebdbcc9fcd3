#include "platform/NetworkThreads.h"

#include "base/KeptThreads.h"
#include "base/ThreadStartWatch.h"
#include "platform/HostLookup.h"
#include "platform/HttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace cardora {

namespace {

// Long enough for a loaded machine to run what a proxy query does first
// (start the thread); a query that takes longer is one whose thread came.
constexpr int proxyQueryMs = 10'000;
// The first exchange ends by itself whatever answers at its address.
constexpr int firstExchangeMs = 5'000;

// The manager runs HTTP on a thread of its own, made at its first HTTP
// request: made here by an exchange with an address where nothing listens
// (port 0 is refused at once), so that no request waits for it later.
bool makeManagerThread(QNetworkAccessManager& manager)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:0/")));
    request.setTransferTimeout(firstExchangeMs);
    const ThreadStartWatch watch;
    QNetworkReply* reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return !watch.refused();
}

// Qt asks the system's proxy settings for a request to any host but this
// one, on a thread of its own that it makes at the first query, and the
// asker (the GUI thread) waits for that thread's answer: made here, on one
// of the lookup threads, which a refusal would hold for good.
bool makeProxyThread()
{
    struct Heard {
        std::atomic<bool> refused{false};
        QSemaphore done;
    };
    auto heard = std::make_shared<Heard>();
    HostLookup::threads().start([heard] {
        const ThreadStartWatch watch([heard] {
            heard->refused.store(true);
            heard->done.release();
            // Qt would go on with the thread it never got, and can crash
            // the process meanwhile: this thread, lost anyway, stops here
            // while the start ends.
            QSemaphore never;
            never.acquire();
        });
        QNetworkProxyFactory::systemProxyForQuery(
            QNetworkProxyQuery(QUrl(QStringLiteral("http://cardora.invalid/"))));
        heard->done.release();
    });
    heard->done.tryAcquire(1, proxyQueryMs);
    return !heard->refused.load();
}

} // namespace

bool makeNetworkThreads(HttpClient& client)
{
    const KeptThreads lookups = keepThreads(HostLookup::threads(), HostLookup::threadCount);
    if (lookups.arrived == 0)
        return false;
    // Lookups not yet run when the quit begins are dropped: Qt's lookup
    // cache goes with the application object.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { HostLookup::stop(); });
    return makeManagerThread(client.manager()) && makeProxyThread();
}

} // namespace cardora
