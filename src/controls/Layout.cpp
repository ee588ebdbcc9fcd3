/*
 * Builds the layouts, labels, dividers and scroll areas that views are composed of, each returned
 * for the caller to place. Colours are set through palettes, except for the text field, whose
 * rounded border comes from a style sheet.
 */
#include "controls/Layout.h"

#include <QFrame>
#include <QScrollArea>

namespace cardora::layout {

QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& insets)
{
    // A null owner gives a free layout, which the caller must add to another layout.
    auto* layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(insets);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& insets)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(insets);
    return layout;
}

QLabel* text(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                     Qt::Alignment alignment)
{
    // Qualified because the parameter text hides the function.
    QLabel* label = layout::text(text, font, color, parent);
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    // Changes a copy, so the label's other palette roles stay.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // The line is the filled background itself, one pixel high, not a frame.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::separator());
    line->setPalette(palette);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

QWidget* container(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    return widget;
}

QScrollArea* verticalScroll(QWidget* content, bool showsIndicator)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Without this the content would keep its own width instead of following the viewport.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(showsIndicator ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content.
    scroll->setWidget(content);
    return scroll;
}

QString roundedFieldStyle(int inset, int borderWidth, const QColor& border)
{
    // The border takes part of the inset: 12 with a border of 2 leaves padding 10, and a border
    // wider than the inset leaves 0.
    return QStringLiteral("QLineEdit { background: %1; border: %2px solid %3; border-radius: 16px; padding: %4px; }")
        .arg(Theme::css(Theme::textBackground()))
        .arg(borderWidth)
        .arg(Theme::css(border))
        .arg(qMax(0, inset - borderWidth));
}

void invalidateUpwards(QWidget* widget)
{
    // Stops after the first window, itself included; a null widget does nothing.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->layout())
            w->layout()->invalidate();
        w->updateGeometry();
        if (w->isWindow())
            break;
    }
}

} // namespace cardora::layout
