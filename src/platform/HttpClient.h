#pragma once

#include "base/Errors.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

class QNetworkAccessManager;

namespace cardora {

// Limits of one exchange.
struct HttpOptions {
    static constexpr qint64 defaultMaxBytes = 16 * 1024 * 1024;
    static constexpr int defaultTotalTimeoutMs = 60000;
    // The slowest line a download still gets through whole: 32 KiB/s,
    // about 256 kbit/s.
    static constexpr qint64 floorBytesPerSecond = 32 * 1024;

    int timeoutMs = 30000;      // no byte moved for this long
    // The whole exchange: a reply that trickles resets the idle limit with
    // every byte, never this one; 0: the default.
    int totalTimeoutMs = defaultTotalTimeoutMs;
    qint64 maxBytes = defaultMaxBytes;

    // A download's limits: its whole limit is the idle limit plus the time
    // its size cap takes at the floor rate, and at least twice the idle
    // limit. A download that keeps the floor rate is never cut; a trickle
    // below it still ends.
    static HttpOptions forDownload(int idleTimeoutMs, qint64 maxBytes);
};

// One HTTP answer: the status and the body. Any status is an answer; the
// caller judges it.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// A failure on the way to an HTTP answer, by kind. The description is the
// network's own text where it has one.
class HttpError : public PlatformError {
public:
    enum class Kind {
        refused,     // nothing answered at the address
        dropped,     // the connection broke before the answer was complete
        timedOut,
        tooLarge,    // the answer is larger than the exchange's cap
        unreadable,  // an answer that is no HTTP answer, TLS and protocol failures
        notAllowed,  // not an http or https address
    };
    HttpError(Kind kind, QString description, int networkError = 0);
    Kind kind() const { return m_kind; }

    // The kind of a failure, when it is one of these.
    static std::optional<Kind> kindOf(const std::exception& error);
    // Refused or dropped: the other side is not there (or went away).
    static bool isConnectionFailure(const std::exception& error);

private:
    Kind m_kind;
};

// The one road for HTTP: the one long-lived network manager, a time-out and
// a size cap on every exchange, only http and https addresses, and every
// reply deleted later (never inside the signal that finished it).
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // The client the application made first; for tools and tests that made
    // none, one made on first use and owned by the application object.
    static HttpClient& process();
    // Destroys the client process() made on first use, while the event loop
    // can still clean up after the requests it ends (test programs end so).
    static void endProcessClient();

    static bool isFetchable(const QUrl& url);

    // Throws HttpError for a refused address and every transport failure.
    QCoro::Task<HttpAnswer> get(QNetworkRequest request, HttpOptions options = {});
    QCoro::Task<HttpAnswer> post(QNetworkRequest request, QByteArray body, HttpOptions options = {});
    QCoro::Task<HttpAnswer> send(QByteArray verb, QNetworkRequest request, QByteArray body, HttpOptions options = {});

    // For what the manager offers beyond exchanges (its connection cache).
    QNetworkAccessManager& manager() { return *m_manager; }

private:
    QNetworkAccessManager* m_manager;
};

} // namespace cardora
