#pragma once

#include "controls/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QScrollArea>

class QFrame;

// Small builders that let view code read like the pages' stacks: columns and
// rows with their spacing and insets, plain-text labels, dividers.
namespace cardora::layout {

// A column (top to bottom) installed on `owner` (when given), with the
// spacing between its items and the insets around them. Items are aligned
// to the leading edge unless added with another alignment.
QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& insets = {});
QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& insets = {});

// A label whose text is never interpreted as markup.
QLabel* text(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// The same, wrapping to as many lines as it needs.
QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr,
                     Qt::Alignment alignment = Qt::AlignLeft);
void setTextColor(QLabel* label, const QColor& color);

// A thin horizontal line in the separator colour.
QFrame* divider(QWidget* parent = nullptr);

// An empty widget holding a layout (a nested stack).
QWidget* container(QWidget* parent = nullptr);

// A frameless vertical scroll view around content, which follows its width;
// the vertical indicator shows only when asked for.
QScrollArea* verticalScroll(QWidget* content, bool showsIndicator);

// The style sheet of a single-line field on the text background, clipped to
// corners of 16 and outlined borderWidth wide; the text sits inset from the
// outer edge.
QString roundedFieldStyle(int inset, int borderWidth, const QColor& border);

// A row shown or hidden changes the size every ancestor asks for: drops
// their cached sizes up to the window, so it can fit itself at once.
void invalidateUpwards(QWidget* widget);

} // namespace cardora::layout
