#pragma once

#include "platform/Pasteboard.h"

#include <QObject>

namespace cardora {

// QClipboard in its Clipboard mode; the change count is our own count of
// its change signals. Its reads wait for the owner with the event loop
// stopped: on X11 only for what we own ourselves (X11Pasteboard).
class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    QtPasteboard();

    QCoro::Task<std::optional<QString>> string() override;
    void setString(const QString& text) override;
    QCoro::Task<std::optional<PasteboardContents>> contents() override;
    void setContents(const PasteboardContents& contents) override;
    qint64 changeCount() override;

protected:
    std::optional<QString> clipboardString();
    void connectClipboard();

private:
    qint64 m_changes = 0;
    bool m_connected = false;
};

} // namespace cardora
