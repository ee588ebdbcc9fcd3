#include "language_cards/SharedHttpSession.h"

namespace cardora {

// A reply that trickles a byte at a time never idles: the whole exchange has
// its own limit, grown with the size cap.
QCoro::Task<HttpAnswer> SharedHttpSession::get(QUrl url, Limits limits)
{
    return HttpClient::process().get(QNetworkRequest(url), HttpOptions::forDownload(limits.timeoutMs, limits.maxBytes));
}

QCoro::Task<HttpAnswer> SharedHttpSession::post(QNetworkRequest request, QByteArray body, Limits limits)
{
    return HttpClient::process().post(std::move(request), std::move(body), HttpOptions::forDownload(limits.timeoutMs, limits.maxBytes));
}

} // namespace cardora
