/*
 * Runs one update check at a time: fetches the feed, parses it and reports the outcome to the
 * delegate and the dialogs. checkForUpdates starts a detached coroutine, which turns the answer or
 * an HttpError into either a Release or a reason text and hands that to finish. m_checking is set
 * before the request and cleared in finish, so it spans the whole exchange. The coroutine holds
 * the updater and the HTTP client through QPointer, since either may be destroyed while it waits.
 */
#include "platform/FeedUpdater.h"

#include "base/DetachedTask.h"
#include "base/Log.h"
#include "platform/UpdateDialogs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>


namespace cardora {

namespace {
bool isWebUrl(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QList<int> versionNumbers(const QString& version)
{
    // Matches only at the start, so "v1.2.0-beta" yields 1, 2, 0, while "beta" yields an empty
    // list, which parseFeed takes as no version.
    static const QRegularExpression leading(QStringLiteral("^\\s*v?(\\d+(?:\\.\\d+)*)"));
    const QRegularExpressionMatch match = leading.match(version);
    QList<int> numbers;
    if (!match.hasMatch())
        return numbers;
    // toInt gives 0 for a part too large for an int.
    for (const QString& part : match.captured(1).split(u'.'))
        numbers.append(part.toInt());
    return numbers;
}
} // namespace

FeedUpdater::FeedUpdater(QUrl feedUrl, QString currentVersion, UpdateDialogs& dialogs, QObject* parent)
    : FeedUpdater(std::move(feedUrl), std::move(currentVersion), dialogs, HttpClient::process(), parent)
{
}

FeedUpdater::FeedUpdater(QUrl feedUrl, QString currentVersion, UpdateDialogs& dialogs, HttpClient& http,
                         QObject* parent)
    : QObject(parent)
    , m_feedUrl(std::move(feedUrl))
    , m_http(&http)
    , m_currentVersion(std::move(currentVersion))
    , m_dialogs(dialogs)
{
    // Decided once here; with a feed URL that is not http(s) or has no host, checkForUpdates
    // returns without doing anything.
    m_ready = isWebUrl(m_feedUrl);
}

bool FeedUpdater::isNewer(const QString& a, const QString& b)
{
    QList<int> left = versionNumbers(a);
    QList<int> right = versionNumbers(b);
    const qsizetype length = std::max(left.size(), right.size());
    // Padding makes the lengths equal, because a longer list would otherwise compare greater: 1.2
    // becomes 1, 2, 0 and equals 1.2.0. The comparison goes number by number from the left, so
    // 1.10 is newer than 1.9. A version without leading numbers counts as all zeros.
    left.resize(length, 0);
    right.resize(length, 0);
    return left > right;
}

std::variant<FeedUpdater::Release, QString> FeedUpdater::parseFeed(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("the feed is not a JSON object");
    const QJsonObject object = document.object();
    Release release;
    release.version = object.value(QStringLiteral("version")).toString().trimmed();
    if (versionNumbers(release.version).isEmpty())
        return QStringLiteral("the feed has no \"version\"");
    const QJsonValue build = object.value(QStringLiteral("build"));
    // The build may be a JSON number or a string; anything else, or a missing one, becomes empty
    // and does not reject the feed.
    release.build = build.isDouble() ? QString::number(build.toInteger()) : build.toString();
    release.downloadUrl = QUrl(object.value(QStringLiteral("downloadUrl")).toString(), QUrl::StrictMode);
    if (!isWebUrl(release.downloadUrl))
        return QStringLiteral("the feed has no http(s) \"downloadUrl\"");
    return release;
}

void FeedUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    m_checking = true;
    logLine(QStringLiteral("🔄 [Updates] Reading ") + m_feedUrl.toString());
    // runCheck is static and gets copies of what it needs, so it reads no member after a
    // suspension that the updater might not survive.
    startDetached(runCheck(QPointer<FeedUpdater>(this), m_http, m_feedUrl, m_timeoutMs), QStringLiteral("Update check"));
}

QCoro::Task<void> FeedUpdater::runCheck(QPointer<FeedUpdater> self, QPointer<HttpClient> http, QUrl feedUrl,
                                        int timeoutMs)
{
    QNetworkRequest request(feedUrl);
    // Redirects are followed, at most five, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    HttpOptions options;
    options.timeoutMs = timeoutMs;
    // The whole check, however slowly the feed trickles in.
    options.totalTimeoutMs = timeoutMs;
    options.maxBytes = maxFeedBytes;
    std::variant<Release, QString> outcome;
    try {
        // Thrown into the handler below, so a vanished client is reported like any other failed
        // request.
        if (!http)
            throw HttpError(HttpError::Kind::refused, QStringLiteral("No network"));
        const HttpAnswer answer = co_await http->get(request, options);
        if (answer.status != 200)
            outcome = QStringLiteral("the feed answered with HTTP status %1").arg(answer.status);
        else
            outcome = parseFeed(answer.body);
    } catch (const HttpError& error) {
        outcome = error.kind() == HttpError::Kind::tooLarge
            ? QStringLiteral("the feed is larger than %1 bytes").arg(maxFeedBytes)
            : error.description();
    }
    // The updater may have been destroyed during the co_await; then nobody is left to report to.
    if (!self)
        co_return;
    self->finish(outcome);
}

void FeedUpdater::finish(const std::variant<Release, QString>& outcome)
{
    // Cleared before the delegate and dialogs are called, so canCheckForUpdates is already true
    // again for them.
    m_checking = false;
    if (const QString* error = std::get_if<QString>(&outcome)) {
        logLine(QStringLiteral("❌ [Updates] ") + *error);
        if (m_delegate)
            m_delegate->didFinishUpdateCycle(UpdaterDelegate::CheckKind::userInitiated, *error);
        m_dialogs.showCheckFailed(*error);
    } else {
        const Release& release = std::get<Release>(outcome);
        if (isNewer(release.version, m_currentVersion)) {
            if (m_delegate) {
                m_delegate->didFindValidUpdate(release.version);
                m_delegate->didFinishUpdateCycle(UpdaterDelegate::CheckKind::userInitiated, std::nullopt);
            }
            m_dialogs.showUpdateAvailable(release.version, m_currentVersion, release.downloadUrl);
        } else {
            if (m_delegate) {
                m_delegate->didNotFindUpdate(std::nullopt);
                m_delegate->didFinishUpdateCycle(UpdaterDelegate::CheckKind::userInitiated, std::nullopt);
            }
            m_dialogs.showUpToDate(m_currentVersion);
        }
    }
    emit checkFinished();
}

} // namespace cardora
