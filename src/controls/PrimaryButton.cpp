/*
 * Paints a rounded button with optional symbols around its text and animates its press. The
 * pressed and released signals move m_pressProgress towards 1 or 0, and paintEvent turns that
 * value into scale and opacity. sizeHint and paintEvent add up text, symbols and gaps in the same
 * way, so the content keeps its side padding at the hinted size.
 */
#include "controls/PrimaryButton.h"

#include "controls/Animations.h"
#include "controls/HexColor.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace cardora {

namespace {
constexpr int kHorizontalPadding = 32;
constexpr int kVerticalPadding = 14;
constexpr qreal kRadius = 12;
constexpr int kPressMs = 100;
constexpr int kSymbolSpacing = 6;
} // namespace

PrimaryButton::PrimaryButton(const QString& text, bool isSecondary, QWidget* parent)
    : QAbstractButton(parent), m_isSecondary(isSecondary)
{
    setText(text);
    setFont(Theme::systemFont(16, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { animatePressed(true); });
    connect(this, &QAbstractButton::released, this, [this] { animatePressed(false); });
}

void PrimaryButton::setSecondary(bool secondary)
{
    // The size hint does not depend on this, so a repaint is enough.
    m_isSecondary = secondary;
    update();
}

void PrimaryButton::setSymbols(const QString& leading, const QString& trailing)
{
    m_leadingSymbol = leading;
    m_trailingSymbol = trailing;
    // Symbols change the width sizeHint gives, so the parent layout must ask again.
    updateGeometry();
    update();
}

QSize PrimaryButton::sizeHint() const
{
    // Text 80 wide with an ascent of 15 and one symbol gives 80 + 64 + 15 + 6 = 165.
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding;
    // A symbol is as wide as the text is high.
    for (const QString& symbol : {m_leadingSymbol, m_trailingSymbol})
        if (!symbol.isEmpty())
            width += metrics.ascent() + kSymbolSpacing;
    return {width, metrics.height() + 2 * kVerticalPadding};
}

void PrimaryButton::animatePressed(bool pressed)
{
    // Two running animations would both write m_pressProgress.
    if (m_animation)
        m_animation->stop();
    // Starts from the current progress: released at 0.4, the button eases back from 0.4 to 0.
    m_animation = Animations::run(this, m_pressProgress, pressed ? 1.0 : 0.0, kPressMs, QEasingCurve::InOutQuad,
                                  [this](const QVariant& value) {
                                      m_pressProgress = value.toReal();
                                      update();
                                  });
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    const QColor accent = colorFromHex(QStringLiteral("1f2937"));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = 1.0 - 0.02 * m_pressProgress;
    painter.setOpacity(1.0 - 0.1 * m_pressProgress);
    const QPointF centre = QRectF(rect()).center();
    // Moves the centre to the origin for scaling, so the button shrinks evenly towards its middle.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    QPainterPath shape;
    if (m_isSecondary) {
        // Keep the 2-pixel outline inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
        painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
    } else {
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
    }
    painter.drawPath(shape);

    const QColor ink = m_isSecondary ? accent : Theme::white();
    // The filled look left the pen at NoPen, which would hide the text.
    painter.setPen(ink);
    painter.setFont(font());
    if (m_leadingSymbol.isEmpty() && m_trailingSymbol.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // Symbols and text as one centred row.
    const QFontMetrics metrics(font());
    const int side = metrics.ascent();
    const int textWidth = metrics.horizontalAdvance(text());
    int total = textWidth;
    for (const QString& symbol : {m_leadingSymbol, m_trailingSymbol})
        if (!symbol.isEmpty())
            total += side + kSymbolSpacing;
    // At a hinted width of 165, text of 80 and one symbol of 15 with its gap total 101, so x
    // starts at 32, the padding.
    int x = (width() - total) / 2;
    const int symbolTop = (height() - side) / 2;
    // Captures x by reference and moves it past the symbol; the gaps are added outside, after a
    // leading and before a trailing symbol.
    const auto drawSymbol = [&](const QString& name) {
        painter.drawPixmap(QRect(x, symbolTop, side, side), Symbols::pixmap(name, side, ink, devicePixelRatioF()));
        x += side;
    };
    if (!m_leadingSymbol.isEmpty()) {
        drawSymbol(m_leadingSymbol);
        x += kSymbolSpacing;
    }
    painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    x += textWidth;
    if (!m_trailingSymbol.isEmpty()) {
        x += kSymbolSpacing;
        drawSymbol(m_trailingSymbol);
    }
}

} // namespace cardora
