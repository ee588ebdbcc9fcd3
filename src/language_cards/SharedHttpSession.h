#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QUrl>

namespace cardora {

// The HTTP road of the language-card services: edge function calls,
// recordings, character data and media downloads, through the process's
// HTTP client. Every exchange has a time-out and a size cap, and only http
// and https URLs are fetched, so an address from outside can never read a
// local file or fill the memory.
class SharedHttpSession {
public:
    struct Limits {
        // No byte moved for this long; the whole exchange gets what a
        // download of maxBytes needs (HttpOptions::forDownload).
        int timeoutMs = 30000;
        qint64 maxBytes = HttpOptions::defaultMaxBytes;
    };

    static bool isFetchable(const QUrl& url) { return HttpClient::isFetchable(url); }

    // GET. Throws HttpError for a refused URL, a transport failure, the
    // time-out or an answer over the cap; any HTTP status is an answer.
    static QCoro::Task<HttpAnswer> get(QUrl url, Limits limits);
    static QCoro::Task<HttpAnswer> get(QUrl url) { return get(std::move(url), Limits{}); }
    // POST of body with the request's headers; same rules.
    static QCoro::Task<HttpAnswer> post(QNetworkRequest request, QByteArray body, Limits limits);
};

} // namespace cardora
