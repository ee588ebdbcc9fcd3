#pragma once

#include "platform/StatusItem.h"

#include <QMenu>
#include <QPointer>

#include <memory>

class QSystemTrayIcon;

namespace cardora {

// A QSystemTrayIcon with its context menu. Where no tray is running the icon
// is still created (a tray that appears later picks it up) and the menu is
// kept, so the app goes on working through its hot key.
class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem();
    ~TrayStatusItem() override;

    void setImage(const QIcon& image, QSize size) override;
    void setSymbol(const QIcon& symbol, int pointSize, const QString& accessibilityDescription) override;
    void setTitle(const QString& title) override;
    void setMenu(QMenu* menu) override;
    QMenu* menu() const override { return m_menu; }
    void remove() override;

    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }

    // A square icon showing text (the tray has no room for a title).
    static QIcon iconFromText(const QString& text, int pixelSize);

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QMenu> m_menu;
};

} // namespace cardora
