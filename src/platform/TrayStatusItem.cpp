#include "platform/TrayStatusItem.h"

#include "base/Log.h"

#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace cardora {

namespace {

// The icon's own window (a docked XEmbed client) turns a press that follows
// the last within the double-click interval into a double click alone, and
// for the right button it then opens nothing: a right click right after
// Escape closed the menu would be lost.
class QuickRightClick final : public QObject {
public:
    QuickRightClick(const QPointer<QMenu>& menu, QObject* parent) : QObject(parent), m_menu(menu) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && watched->inherits("QSystemTrayIconSys")) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton && m_menu && !m_menu->isVisible())
                m_menu->popup(mouse->globalPosition().toPoint());
        }
        return false;
    }

private:
    const QPointer<QMenu>& m_menu;
};

} // namespace

TrayStatusItem::TrayStatusItem()
    : m_tray(std::make_unique<QSystemTrayIcon>())
{
    m_tray->setObjectName(QStringLiteral("statusItem"));
    m_tray->setToolTip(QStringLiteral("Cardora"));
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        logLine(QStringLiteral("⚠️ No system tray found: Cardora keeps running and answers its hotkey; the menu appears once a tray starts"));
    // A left click opens the menu as well, as a panel item does. A press that
    // follows the previous one within the double-click interval (the user
    // clicks again right after Escape closed the menu) reaches the icon only
    // as DoubleClick, without Trigger: it opens the menu too, or that click
    // would do nothing.
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         const bool click = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
                         if (click && m_menu && !m_menu->isVisible())
                             m_menu->popup(QCursor::pos());
                     });
    qApp->installEventFilter(new QuickRightClick(m_menu, m_tray.get()));
}

TrayStatusItem::~TrayStatusItem() = default;

void TrayStatusItem::setImage(const QIcon& image, QSize size)
{
    // The panel decides the pixel size; a scalable icon suits every panel.
    Q_UNUSED(size);
    m_tray->setIcon(image);
    m_tray->show();
}

void TrayStatusItem::setSymbol(const QIcon& symbol, int pointSize, const QString& accessibilityDescription)
{
    Q_UNUSED(pointSize);
    m_tray->setIcon(symbol);
    m_tray->setToolTip(accessibilityDescription);
    m_tray->show();
}

void TrayStatusItem::setTitle(const QString& title)
{
    m_tray->setIcon(iconFromText(title, 22));
    m_tray->show();
}

void TrayStatusItem::setMenu(QMenu* menu)
{
    m_menu = menu;
    m_tray->setContextMenu(menu);
}

void TrayStatusItem::remove()
{
    m_tray->hide();
}

QIcon TrayStatusItem::iconFromText(const QString& text, int pixelSize)
{
    QPixmap pixmap(pixelSize, pixelSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(pixelSize - 4);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    painter.end();
    return QIcon(pixmap);
}

} // namespace cardora
