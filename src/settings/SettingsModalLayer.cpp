/*
 * Shows a widget as a centred panel above a dimmed background. The content sits in a frame of
 * fixed size: the frame casts the shadow, the content is masked to rounded corners, and resizing
 * the layer only moves the frame. Presses that no child has taken are sorted by the frame's
 * rectangle into panel and backdrop.
 */
#include "settings/SettingsModalLayer.h"

#include "controls/Layout.h"
#include "controls/Theme.h"

#include <QBitmap>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace cardora {

SettingsModalLayer::SettingsModalLayer(QWidget* content, QSize contentSize, std::function<void()> onBackdropClick,
                                       QWidget* parent)
    : QWidget(parent), m_content(content), m_contentSize(contentSize), m_onBackdropClick(std::move(onBackdropClick))
{
    setObjectName(QStringLiteral("settingsModalLayer"));
    // The frame carries the shadow; the content inside it is cut to the corners.
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("modalFrame"));
    auto* shadow = new QGraphicsDropShadowEffect(m_frame);
    shadow->setColor(Theme::withOpacity(Theme::black(), 0.3));
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 10);
    m_frame->setGraphicsEffect(shadow);
    layout::column(m_frame, 0)->addWidget(content);
    content->setAutoFillBackground(true);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(contentSize)), cornerRadius, cornerRadius);
    // The mask is computed once from contentSize, in the content's own coordinates. It stays right
    // only because the frame's size is fixed; a panel that could grow would need a new mask at
    // each resize.
    content->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    m_frame->setFixedSize(contentSize);
}

QRect SettingsModalLayer::contentGeometry() const
{
    return m_frame->geometry();
}

void SettingsModalLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A panel 600 wide in a layer 900 wide starts at 150; one wider than the layer gets a negative
    // start and is cut on both sides.
    m_frame->move((width() - m_contentSize.width()) / 2, (height() - m_contentSize.height()) / 2);
}

void SettingsModalLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, Theme::withOpacity(Theme::black(), 0.4));
}

void SettingsModalLayer::mousePressEvent(QMouseEvent* event)
{
    // The test uses the full rectangle, so a press in a cut-off corner still counts as the panel
    // and does not run the backdrop callback.
    if (m_frame->geometry().contains(event->position().toPoint())) {
        // The panel's own empty parts are the window's background: a drag
        // there moves the window, as anywhere else in it.
        event->ignore();
        return;
    }
    event->accept();
    if (m_onBackdropClick)
        m_onBackdropClick();
}

} // namespace cardora
