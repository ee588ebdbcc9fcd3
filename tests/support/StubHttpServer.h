#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QHttpServerResponder;

namespace cardora::test {

// One request as the stub server saw it.
struct StubRequest {
    QByteArray method;           // "GET", "POST", ...
    QString path;                // "/auth/v1/token"
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QJsonDocument jsonDocument() const { return QJsonDocument::fromJson(body); }
};

// One scripted answer.
struct StubResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    bool held = false;    // answered only when the test releases it (late replies)
    bool hang = false;    // never answer while the server lives
    int trickleMs = 0;    // the headers at once, then the body one byte every trickleMs (a slow server)
    qint64 bytesPerSecond = 0; // the headers at once, then the body at this steady rate (a slow line)

    static StubResponse json(const QJsonValue& value, int status = 200);
    static StubResponse text(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/plain");
    static StubResponse empty(int status);
};

// A recording HTTP server on 127.0.0.1 with an ephemeral port. Answers come
// from one-shot queues, standing routes or a handler, in that order; a request
// nobody scripted is answered with status 599 and a JSON error, never left hanging.
class StubHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<StubResponse>(const StubRequest&)>;

    explicit StubHttpServer(QObject* parent = nullptr);
    ~StubHttpServer() override;

    quint16 port() const { return m_port; }
    QUrl url() const;                             // http://127.0.0.1:<port>
    QUrl url(const QString& path) const;          // with a path

    // Answer every (method, path) request with response until replaced.
    void route(const QByteArray& method, const QString& path, const StubResponse& response);
    // Answer the next (method, path) request once; queued answers go first, in order.
    void enqueue(const QByteArray& method, const QString& path, const StubResponse& response);
    // Consulted after queues and routes; returning nothing falls through.
    void setHandler(Handler handler);

    QList<StubRequest> requests() const { return m_requests; }
    QList<StubRequest> requests(const QString& path) const;
    int requestCount(const QString& path = {}) const;
    void clearRequests() { m_requests.clear(); }

    // Held requests not yet released.
    int heldCount() const { return int(m_waiting.size()); }
    // Answers the oldest held request (or all of them) with its scripted
    // answer; a client that went away meanwhile gets nothing. Returns how
    // many were answered.
    int releaseHeld();
    int releaseAllHeld();
    // Whether the client of the oldest held request has closed its
    // connection (gave up waiting, was destroyed).
    bool heldClientGone() const;

    // Closes the listening socket: later connections are refused.
    void stopListening();

signals:
    void requestReceived(const cardora::test::StubRequest& request);
    void requestHeld(const cardora::test::StubRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    StubResponse answerFor(const StubRequest& request);
    static void send(QHttpServerResponder& responder, const StubResponse& response);
    static void trickle(QTcpSocket* socket, const StubResponse& response);

    quint16 m_port = 0;
    QHash<QString, std::deque<StubResponse>> m_queued;
    QHash<QString, StubResponse> m_routes;
    Handler m_handler;
    QList<StubRequest> m_requests;
    std::vector<std::shared_ptr<QHttpServerResponder>> m_held;
    struct Waiting {
        std::shared_ptr<QHttpServerResponder> responder;
        StubResponse response;
        QPointer<QTcpSocket> socket;
    };
    std::deque<Waiting> m_waiting;
};

} // namespace cardora::test
