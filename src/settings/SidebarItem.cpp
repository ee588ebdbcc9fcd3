/*
 * Draws a sidebar row by hand from two flags, selected and hovered. Whatever changes a flag calls
 * update(), and the next paint asks backgroundColor() and foregroundColor() for the new look. A
 * click does not select the row here; that takes a call to setSelected(). sizeHint() and
 * paintEvent() use the same padding, icon and spacing constants, so the size and the drawing stay
 * in step.
 */
#include "settings/SidebarItem.h"

#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"

#include <QPainter>

namespace cardora {

namespace {
constexpr int kIconFrame = 20;
constexpr int kIconSize = 16;
constexpr int kSpacing = 12;
const QMargins kPadding(16, 10, 16, 10);
} // namespace

SidebarItem::SidebarItem(SettingsCategory category, QWidget* parent) : QAbstractButton(parent), m_category(category)
{
    setObjectName(QStringLiteral("sidebarItem:") + settingsCategoryTitle(category));
    setText(settingsCategoryTitle(category));
    setFont(Theme::font(TextStyle::body));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Neither a click nor the Tab key moves the keyboard focus to a row.
    setFocusPolicy(Qt::NoFocus);
}

void SidebarItem::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QColor SidebarItem::backgroundColor() const
{
    // Selection wins over hover: a selected row keeps its blue fill under the pointer.
    if (m_selected)
        return Theme::withOpacity(Theme::blue(), 0.12);
    if (m_hovered)
        return Theme::withOpacity(Theme::separator(), 0.3);
    return Qt::transparent;
}

QColor SidebarItem::foregroundColor() const
{
    return m_selected ? Theme::blue() : Theme::label();
}

QSize SidebarItem::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The taller of icon and text sets the height: a font 17 high gives 20 + 10 + 10 = 40, one 24
    // high gives 44.
    const int height = qMax(kIconFrame, metrics.height()) + kPadding.top() + kPadding.bottom();
    const int width = kPadding.left() + kIconFrame + kSpacing + metrics.horizontalAdvance(text()) + kPadding.right();
    return QSize(width, height);
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBox::paintShape(painter, QRectF(rect()), 8, backgroundColor(), Qt::transparent, 0);

    const QRect inner = rect().marginsRemoved(kPadding);
    const QColor colour = foregroundColor();
    const QRect iconFrame(inner.left(), inner.top(), kIconFrame, inner.height());
    // QRect::center() rounds down for even sizes, hence the + 1. With the frame at 16 to 35 the
    // centre is 25, so the icon starts at 25 - 8 + 1 = 18 and leaves 2 pixels on either side.
    const QRect iconRect(iconFrame.center().x() - kIconSize / 2 + 1, iconFrame.center().y() - kIconSize / 2 + 1,
                         kIconSize, kIconSize);
    painter.drawPixmap(iconRect,
                       Symbols::pixmap(settingsCategoryIcon(m_category), kIconSize, colour, devicePixelRatioF()));
    painter.setPen(colour);
    painter.setFont(font());
    // The title may run into the trailing padding: the system font here is
    // wider than the one the row's sizes were made for.
    const QRect textRect(iconFrame.right() + 1 + kSpacing, inner.top(), rect().right() - 2 - iconFrame.right() - kSpacing,
                         inner.height());
    // In a row 200 wide the title starts at 48 and has 150 pixels, which ends it 2 short of the
    // right edge. A longer title is cut with an ellipsis.
    const QString title = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void SidebarItem::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace cardora
