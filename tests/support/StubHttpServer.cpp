/*
 * Answers HTTP requests on the loopback address with what a test has scripted, and keeps a copy of
 * each request. A request enters at handleRequest, which records it, asks answerFor for the answer
 * and then sends it at once, trickles it over the raw socket, parks it for a later release or
 * leaves it unanswered. The scripting calls only fill the queues, routes and handler, so they take
 * effect for requests looked up afterwards. Parked answers leave in arrival order through
 * releaseHeld and the same send.
 */
#include "StubHttpServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace cardora::test {

namespace {
QByteArray methodName(QHttpServerRequest::Method method)
{
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get: return "GET";
    case M::Put: return "PUT";
    case M::Delete: return "DELETE";
    case M::Post: return "POST";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Patch: return "PATCH";
    case M::Connect: return "CONNECT";
    case M::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// The lookup key shared by queues and routes, e.g. "get" and "/a" give "GET /a". The query string
// is no part of it, so requests that differ only there share their answers.
QString key(const QByteArray& method, const QString& path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}
} // namespace

StubResponse StubResponse::json(const QJsonValue& value, int status)
{
    StubResponse response;
    response.status = status;
    if (value.isObject())
        response.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        response.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // Scalars: wrap and strip, since QJsonDocument holds only objects and arrays.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Drops the brackets: 5 is written as "[5]", three bytes, and the one byte from index 1 is
        // kept.
        response.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return response;
}

StubResponse StubResponse::text(const QByteArray& body, int status, const QByteArray& contentType)
{
    StubResponse response;
    response.status = status;
    response.body = body;
    response.contentType = contentType;
    return response;
}

// Clearing the content type makes send and trickle leave that header out.
StubResponse StubResponse::empty(int status)
{
    StubResponse response;
    response.status = status;
    response.contentType.clear();
    return response;
}

StubHttpServer::StubHttpServer(QObject* parent)
    : QAbstractHttpServer(parent)
{
    // Port 0 lets the system choose a free port, so servers running side by side don't collide; a
    // result of 0 means listening failed.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qFatal("StubHttpServer: cannot listen on 127.0.0.1");
}

StubHttpServer::~StubHttpServer() = default;

QUrl StubHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl StubHttpServer::url(const QString& path) const
{
    QUrl result = url();
    result.setPath(path);
    return result;
}

void StubHttpServer::route(const QByteArray& method, const QString& path, const StubResponse& response)
{
    m_routes.insert(key(method, path), response);
}

void StubHttpServer::enqueue(const QByteArray& method, const QString& path, const StubResponse& response)
{
    m_queued[key(method, path)].push_back(response);
}

void StubHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

QList<StubRequest> StubHttpServer::requests(const QString& path) const
{
    QList<StubRequest> result;
    for (const auto& request : m_requests)
        if (request.path == path)
            result.append(request);
    return result;
}

int StubHttpServer::requestCount(const QString& path) const
{
    return path.isEmpty() ? int(m_requests.size()) : int(requests(path).size());
}

// m_port keeps its value, so url() still names the old address and a test can watch connections to
// it fail.
void StubHttpServer::stopListening()
{
    for (QTcpServer* server : servers())
        server->close();
}

StubResponse StubHttpServer::answerFor(const StubRequest& request)
{
    const QString k = key(request.method, request.path);
    auto queued = m_queued.find(k);
    // A queue that has been used up stays in the hash, so finding the key isn't enough.
    if (queued != m_queued.end() && !queued->empty()) {
        // Copied before the pop, which destroys the queue's own element.
        StubResponse response = queued->front();
        queued->pop_front();
        return response;
    }
    if (auto route = m_routes.constFind(k); route != m_routes.constEnd())
        return *route;
    if (m_handler) {
        if (auto response = m_handler(request))
            return *response;
    }
    qWarning("StubHttpServer: unscripted request %s", qPrintable(k));
    return StubResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unscripted request: ") + k}}, 599);
}

void StubHttpServer::send(QHttpServerResponder& responder, const StubResponse& response)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    if (!response.contentType.isEmpty())
        responder.writeHeader("Content-Type", response.contentType);
    for (const auto& header : response.headers)
        responder.writeHeader(header.first, header.second);
    // Taken from the body itself; an empty body gives 0, so the client doesn't wait for more.
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}

bool StubHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    StubRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.query = request.query();
    // Lower-case names are what StubRequest::header looks up. A header that occurs twice keeps its
    // last value.
    for (const auto& header : request.headers())
        recorded.headers.insert(header.first.toLower(), header.second);
    recorded.body = request.body();
    // Recorded and announced before the answer is looked up, so a handler finds the current
    // request already in requests(), and a directly connected slot can still script its answer.
    m_requests.append(recorded);
    emit requestReceived(recorded);

    const StubResponse response = answerFor(recorded);
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // The order of these checks decides when several options are set: hang wins over trickling,
    // and trickling over held.
    if (response.hang) {
        m_held.push_back(responder);
        return true;
    }
    if (response.trickleMs > 0 || response.bytesPerSecond > 0) {
        // trickle writes to the socket itself; the responder is only kept alive here, unused.
        m_held.push_back(responder);
        trickle(socket, response);
        return true;
    }
    if (response.held) {
        // The socket is kept as a QPointer because the client may disconnect, and the socket be
        // deleted, before the release.
        m_waiting.push_back(Waiting{responder, response, QPointer<QTcpSocket>(socket)});
        emit requestHeld(recorded);
        return true;
    }
    send(*responder, response);
    return true;
}

void StubHttpServer::trickle(QTcpSocket* socket, const StubResponse& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " OK\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    socket->write(head);
    // Dies with the connection.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    if (response.bytesPerSecond > 0) {
        // What is due by now, so a late turn of the event loop catches up.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket, timer, sent, clock, rate = response.bytesPerSecond, body = response.body] {
                             // With 1000 bytes per second and 120 ms gone, 120 bytes are due; if
                             // 50 were sent, the next 70 go out now. The minimum stops the count
                             // at the body's end.
                             const qsizetype due = qsizetype(std::min<qint64>(body.size(), rate * clock->elapsed() / 1000));
                             if (due > *sent) {
                                 socket->write(body.mid(*sent, due - *sent));
                                 *sent = due;
                             }
                             if (*sent >= body.size())
                                 timer->stop();
                         });
        timer->start(50);
        return;
    }
    // One byte per tick: a 3-byte body at 20 ms goes out at about 20, 40 and 60 ms, and the fourth
    // tick stops the timer.
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body] {
        if (*sent >= body.size()) {
            timer->stop();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
    });
    timer->start(response.trickleMs);
}

int StubHttpServer::releaseHeld()
{
    if (m_waiting.empty())
        return 0;
    const Waiting waiting = m_waiting.front();
    // Removed before the connection is checked, so a client that has gone also uses up its turn
    // and can't block those behind it.
    m_waiting.pop_front();
    if (!waiting.socket || waiting.socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    send(*waiting.responder, waiting.response);
    return 1;
}

// Looks at the front entry without removing it; false when nothing is held.
bool StubHttpServer::heldClientGone() const
{
    if (m_waiting.empty())
        return false;
    const QPointer<QTcpSocket>& socket = m_waiting.front().socket;
    return !socket || socket->state() != QAbstractSocket::ConnectedState;
}

// Loops until the queue is empty rather than until releaseHeld returns 0, since 0 can also mean a
// lost client. Three held with the second gone give 1 + 0 + 1 = 2.
int StubHttpServer::releaseAllHeld()
{
    int answered = 0;
    while (!m_waiting.empty())
        answered += releaseHeld();
    return answered;
}

void StubHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto responder = makeResponder(request, socket);
    send(responder, StubResponse::empty(404));
}

} // namespace cardora::test
