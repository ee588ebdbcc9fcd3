/*
 * Exchanges JSON objects as lines: sending writes and flushes each one at once, while a notifier
 * on standard input drives reading, which gathers bytes until a line break completes a command.
 */
#include "HelperChannel.h"

#include <QJsonDocument>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace cardora {

HelperChannel::HelperChannel(QObject* parent)
    : QObject(parent)
    , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    connect(&m_notifier, &QSocketNotifier::activated, this, &HelperChannel::readInput);
}

void HelperChannel::send(const QJsonObject& event)
{
    // Compact output holds no line break, so the added one marks the event's end.
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void HelperChannel::readInput()
{
    char buffer[4096];
    // Draining relies on the constructor's O_NONBLOCK; a blocking read would stall the event loop
    // once the input is empty.
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            m_pending.append(buffer, qsizetype(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // End of input, or an error that will not go away.
        m_notifier.setEnabled(false);
        // The notifier is already off, as ended input stays readable and would keep firing.
        emit inputClosed();
        return;
    }
    qsizetype newline;
    // An unfinished last line stays in m_pending until a later read completes it.
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline);
        m_pending.remove(0, newline + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            emit commandReceived(document.object());
    }
}

} // namespace cardora
