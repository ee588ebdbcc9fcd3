#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>

namespace cardora {

// The helper's line to the tray app: events go out on standard output as one
// JSON object per line; commands come in on standard input the same way. When
// standard input ends (the tray app is gone) the channel says so.
class HelperChannel : public QObject {
    Q_OBJECT
public:
    explicit HelperChannel(QObject* parent = nullptr);

    static void send(const QJsonObject& event);

signals:
    void commandReceived(const QJsonObject& command);
    void inputClosed();

private:
    void readInput();

    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

} // namespace cardora
