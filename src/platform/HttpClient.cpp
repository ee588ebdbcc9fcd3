#include "platform/HttpClient.h"

#include "platform/HostLookup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <limits>
#include <memory>

namespace cardora {

namespace {

QPointer<HttpClient> firstClient;

struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

HttpError::Kind kindFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpError::Kind::refused;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
        return HttpError::Kind::dropped;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts this way
        return HttpError::Kind::timedOut;
    default:
        return HttpError::Kind::unreadable;
    }
}

struct ExchangeState {
    bool tooLarge = false;
    bool timedOut = false;
    bool insecureRedirect = false;
    std::optional<LookupAnswer> lookupFailed;
    QUrl url; // where the last hop went
};

HttpError errorFor(const LookupAnswer& answer)
{
    if (answer.outcome == LookupAnswer::Outcome::timedOut)
        return HttpError(HttpError::Kind::timedOut, answer.description, int(QNetworkReply::TimeoutError));
    return HttpError(HttpError::Kind::refused, answer.description, int(QNetworkReply::HostNotFoundError));
}

// Whether the policy a request asked for lets it go from one address to the
// next, as Qt's own would: never from https to http, and with the same
// origin, never elsewhere.
bool mayRedirect(QNetworkRequest::RedirectPolicy policy, const QUrl& from, const QUrl& to)
{
    const QString scheme = from.scheme().toLower();
    const QString next = to.scheme().toLower();
    if (policy == QNetworkRequest::SameOriginRedirectPolicy)
        return scheme == next && from.host() == to.host() && from.port() == to.port();
    return !(scheme == QLatin1String("https") && next == QLatin1String("http"));
}

} // namespace

HttpError::HttpError(Kind kind, QString description, int networkError)
    : PlatformError(std::move(description), networkError)
    , m_kind(kind)
{
}

std::optional<HttpError::Kind> HttpError::kindOf(const std::exception& error)
{
    if (const auto* http = dynamic_cast<const HttpError*>(&error))
        return http->kind();
    return std::nullopt;
}

bool HttpError::isConnectionFailure(const std::exception& error)
{
    const auto kind = kindOf(error);
    return kind == Kind::refused || kind == Kind::dropped;
}

HttpOptions HttpOptions::forDownload(int idleTimeoutMs, qint64 maxBytes)
{
    const qint64 idle = std::max(idleTimeoutMs, 0);
    const qint64 atFloorRate = std::max<qint64>(maxBytes, 0) * 1000 / floorBytesPerSecond;
    HttpOptions options;
    options.timeoutMs = idleTimeoutMs;
    options.maxBytes = maxBytes;
    options.totalTimeoutMs = int(std::min<qint64>(idle + std::max(idle, atFloorRate), std::numeric_limits<int>::max()));
    return options;
}

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    if (!firstClient)
        firstClient = this;
}

HttpClient::~HttpClient()
{
    // A reply destroyed unfinished would leave whoever waits for it
    // suspended for good (and its frame leaked): they hear of the end.
    const auto replies = m_manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply* reply : replies) {
        if (!reply->isFinished())
            reply->abort();
    }
}

HttpClient& HttpClient::process()
{
    if (!firstClient)
        firstClient = new HttpClient(QCoreApplication::instance());
    return *firstClient;
}

void HttpClient::endProcessClient()
{
    if (firstClient && firstClient->parent() == QCoreApplication::instance())
        delete firstClient.data();
}

bool HttpClient::isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<HttpAnswer> HttpClient::get(QNetworkRequest request, HttpOptions options)
{
    return send(QByteArrayLiteral("GET"), std::move(request), QByteArray(), options);
}

QCoro::Task<HttpAnswer> HttpClient::post(QNetworkRequest request, QByteArray body, HttpOptions options)
{
    return send(QByteArrayLiteral("POST"), std::move(request), std::move(body), options);
}

QCoro::Task<HttpAnswer> HttpClient::send(QByteArray verb, QNetworkRequest request, QByteArray body, HttpOptions options)
{
    if (!isFetchable(request.url()))
        throw HttpError(HttpError::Kind::notAllowed,
                        QStringLiteral("Only http and https addresses are fetched: ") + request.url().toDisplayString());
    const int totalTimeoutMs =
        options.totalTimeoutMs > 0 ? options.totalTimeoutMs : HttpOptions::defaultTotalTimeoutMs;
    QElapsedTimer clock;
    clock.start();
    // The name is looked up on our own threads, so that Qt finds it in its
    // cache and never waits for a lookup thread of its own. Nothing moves
    // meanwhile: the idle limit holds, within the whole.
    const int lookupMs = options.timeoutMs > 0 ? std::min(options.timeoutMs, totalTimeoutMs) : totalTimeoutMs;
    const QString host = request.url().host();
    const QPointer<HttpClient> self(this);
    const LookupAnswer found = co_await HostLookup::lookUp(host, lookupMs, this);
    if (found.outcome != LookupAnswer::Outcome::found)
        throw errorFor(found);
    // A client that went ends its requests as it would have aborted them.
    if (!self)
        throw HttpError(HttpError::Kind::timedOut, QStringLiteral("The request timed out."),
                        int(QNetworkReply::OperationCanceledError));
    // Each hop's name is looked up our way too: its policy is applied here,
    // and Qt follows once the name is known.
    const QVariant asked = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const auto policy = asked.isValid() ? QNetworkRequest::RedirectPolicy(asked.toInt()) : m_manager->redirectPolicy();
    const bool follows = policy != QNetworkRequest::ManualRedirectPolicy;
    if (follows)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(options.timeoutMs);
    QNetworkReply* raw = nullptr;
    if (verb == "GET")
        raw = m_manager->get(request);
    else if (verb == "POST")
        raw = m_manager->post(request, body);
    else
        raw = m_manager->sendCustomRequest(request, verb, body);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(raw);

    // Shared with the slots, which may still run after this frame is gone.
    auto state = std::make_shared<ExchangeState>();
    state->url = request.url();
    if (follows) {
        QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, state, policy, lookupMs](const QUrl& to) {
            if (!mayRedirect(policy, state->url, to)) {
                state->insecureRedirect = true;
                raw->abort();
                return;
            }
            HostLookup::lookUp(to.host(), lookupMs, raw, [raw, state, to](const LookupAnswer& answer) {
                if (raw->isFinished())
                    return;
                if (answer.outcome != LookupAnswer::Outcome::found) {
                    state->lookupFailed = answer;
                    raw->abort();
                    return;
                }
                state->url = to;
                emit raw->redirectAllowed();
            });
        });
    }
    // A connection the request opens later, or again, finds its name still
    // in Qt's cache.
    HostLookup::keepFresh([state] { return state->url.host(); }, raw);
    const qint64 cap = options.maxBytes;
    // The announced length stops an answer before its body arrives; the
    // count stops one that announces nothing (or lies).
    const auto checkSize = [raw, state, cap](qint64 received, qint64 total) {
        if (!state->tooLarge && !state->timedOut && (received > cap || total > cap)) {
            state->tooLarge = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, checkSize] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            checkSize(0, length.toLongLong());
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, checkSize);
    const int leftMs = int(std::max<qint64>(totalTimeoutMs - clock.elapsed(), 1));
    // Precise: a coarse timer of minutes may fire seconds early.
    QTimer::singleShot(leftMs, Qt::PreciseTimer, raw, [raw, state] {
        if (!raw->isFinished() && !state->tooLarge) {
            state->timedOut = true;
            raw->abort();
        }
    });

    co_await raw;

    if (state->tooLarge)
        throw HttpError(HttpError::Kind::tooLarge, QStringLiteral("The answer is larger than %1 bytes").arg(cap));
    if (state->lookupFailed)
        throw errorFor(*state->lookupFailed);
    if (state->insecureRedirect)
        throw HttpError(HttpError::Kind::unreadable, QCoreApplication::translate("QHttp", "Insecure redirect"),
                        int(QNetworkReply::InsecureRedirectError));
    const QNetworkReply::NetworkError error = reply->error();
    if (state->timedOut || error == QNetworkReply::OperationCanceledError)
        throw HttpError(HttpError::Kind::timedOut, QStringLiteral("The request timed out."), int(error));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (error != QNetworkReply::NoError)
            throw HttpError(kindFor(error), reply->errorString(), int(error));
        throw HttpError(HttpError::Kind::unreadable, QStringLiteral("The answer is not an HTTP answer"));
    }
    // An HTTP status is an answer for the caller to judge; a connection that
    // broke after the status line is not.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        throw HttpError(kindFor(error), reply->errorString(), int(error));
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    if (answer.body.size() > cap)
        throw HttpError(HttpError::Kind::tooLarge, QStringLiteral("The answer is larger than %1 bytes").arg(cap));
    co_return answer;
}

} // namespace cardora
