#pragma once

#include "platform/Pasteboard.h"

#include <QObject>

namespace cardora {

// QClipboard in its Clipboard mode; the change count is our own count of
// its change signals.
class QtPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    QtPasteboard();

    std::optional<QString> string() override;
    void setString(const QString& text) override;
    PasteboardContents contents() override;
    void setContents(const PasteboardContents& contents) override;
    qint64 changeCount() override;

private:
    void connectClipboard();
    qint64 m_changes = 0;
    bool m_connected = false;
};

} // namespace cardora
