#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QUrl>

namespace cardora {

// One HTTP answer: the status (0 when the answer was not HTTP) and the body.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// The process's one HTTP session for the language-card services: edge
// function calls, recordings, character data and media downloads. Every
// exchange has a time-out and a size cap, and only http and https URLs are
// fetched, so an address from outside can never read a local file or fill
// the memory.
class SharedHttpSession {
public:
    struct Limits {
        int timeoutMs = 30000;
        qint64 maxBytes = 16 * 1024 * 1024;
    };

    static bool isFetchable(const QUrl& url);

    // GET. Throws PlatformError for a refused URL, a transport failure, the
    // time-out or an answer over the cap; any HTTP status is an answer.
    static QCoro::Task<HttpAnswer> get(QUrl url, Limits limits);
    static QCoro::Task<HttpAnswer> get(QUrl url) { return get(std::move(url), Limits{}); }
    // POST of body with the request's headers; same rules.
    static QCoro::Task<HttpAnswer> post(QNetworkRequest request, QByteArray body, Limits limits);
};

} // namespace cardora
