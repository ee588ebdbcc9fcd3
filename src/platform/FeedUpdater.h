#pragma once

#include "platform/Updater.h"
#include "platform/UpdaterDelegate.h"

#include <QByteArray>
#include "platform/HttpClient.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>
#include <variant>

namespace cardora {

class UpdateDialogs;

// Reads a small JSON document that names the newest release:
//   {"version": "1.2.0", "build": "42", "downloadUrl": "https://…/download"}
// "build" is optional and only shown. A newer "version" (compared number by
// number) is offered with a button that opens the download page. Without a
// usable feed URL the updater is not ready.
class FeedUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 15000;
    static constexpr qint64 maxFeedBytes = 64 * 1024;

    struct Release {
        QString version;
        QString build;
        QUrl downloadUrl;
    };

    FeedUpdater(QUrl feedUrl, QString currentVersion, UpdateDialogs& dialogs, QObject* parent = nullptr);
    FeedUpdater(QUrl feedUrl, QString currentVersion, UpdateDialogs& dialogs, HttpClient& http,
                QObject* parent = nullptr);

    bool isReady() const override { return m_ready; }
    HttpClient* httpClient() const { return m_http; }
    bool canCheckForUpdates() const override { return m_ready && !m_checking; }
    void checkForUpdates() override;
    void setDelegate(UpdaterDelegate* delegate) override { m_delegate = delegate; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The feed's release, or the reason it cannot be used.
    static std::variant<Release, QString> parseFeed(const QByteArray& body);
    // Whether version a is newer than b: dot-separated numbers, missing ones
    // count as 0 ("1.2" == "1.2.0"); text after the numbers is ignored.
    static bool isNewer(const QString& a, const QString& b);

signals:
    // A check has ended and its dialog is shown (tests).
    void checkFinished();

private:
    static QCoro::Task<void> runCheck(QPointer<FeedUpdater> self, QPointer<HttpClient> http, QUrl feedUrl,
                                      int timeoutMs);
    void finish(const std::variant<Release, QString>& outcome);

    QUrl m_feedUrl;
    QPointer<HttpClient> m_http;
    QString m_currentVersion;
    UpdateDialogs& m_dialogs;
    UpdaterDelegate* m_delegate = nullptr;
    int m_timeoutMs = defaultTimeoutMs;
    bool m_ready = false;
    bool m_checking = false;
};

} // namespace cardora
