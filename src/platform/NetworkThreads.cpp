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
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace cardora {

namespace {

// Qt reports a thread the system would not make only by a warning, written
// from inside the call that started it, on the thread that called. A watch
// set on that thread for the time of that call hears it.
struct StartWatch {
    std::atomic<bool> refused{false};
    QSemaphore heard;
};
thread_local StartWatch* watching = nullptr;
std::atomic<QtMessageHandler> passedOn{nullptr};

void hearStart(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (StartWatch* watch = watching; watch && (type == QtWarningMsg || type == QtCriticalMsg)) {
        watch->refused.store(true);
        watch->heard.release();
    }
    if (const QtMessageHandler next = passedOn.load())
        next(type, context, message);
}

// Installed for the time of the checks below.
class Listening {
public:
    Listening() { passedOn.store(qInstallMessageHandler(hearStart)); }
    ~Listening() { qInstallMessageHandler(passedOn.load()); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
};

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
    StartWatch watch;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:0/")));
    request.setTransferTimeout(firstExchangeMs);
    watching = &watch;
    QNetworkReply* reply = manager.get(request);
    watching = nullptr;
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return !watch.refused.load();
}

// Qt asks the system's proxy settings for a request to any host but this
// one, on a thread of its own that it makes at the first query, and the
// asker (the GUI thread) waits for that thread's answer: made here, on one
// of the lookup threads, which a refusal would hold for good.
bool makeProxyThread()
{
    auto watch = std::make_shared<StartWatch>();
    HostLookup::threads().start([watch] {
        watching = watch.get();
        QNetworkProxyFactory::systemProxyForQuery(
            QNetworkProxyQuery(QUrl(QStringLiteral("http://cardora.invalid/"))));
        watching = nullptr;
        watch->heard.release();
    });
    watch->heard.tryAcquire(1, proxyQueryMs);
    return !watch->refused.load();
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
    // Lets Qt's word of a refused thread through whatever the user's
    // logging rules, for the handler below to hear it on any thread.
    const ThreadStartWatch anyRules;
    const Listening listening;
    return makeManagerThread(client.manager()) && makeProxyThread();
}

} // namespace cardora
