#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace cardora {

// Text styles of the windows, in logical pixels (one design point = one pixel).
enum class TextStyle {
    largeTitle,  // 26
    title,       // 22
    title2,      // 17
    title3,      // 15
    headline,    // 13 semibold
    body,        // 13
    callout,     // 12
    subheadline, // 11
    footnote,    // 10
    caption,     // 10
    caption2,    // 10
};

// The look shared by every window: fonts, named colours and the colours of
// the palette the pages draw with. Views never spell a colour or a font size
// themselves unless a page asks for a specific one.
class Theme {
public:
    static QFont font(TextStyle style);
    static QFont font(TextStyle style, QFont::Weight weight);
    // The system font at a given pixel size ("a 48-point system font").
    static QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospacedFont(TextStyle style, QFont::Weight weight = QFont::Normal);
    static int pixelSize(TextStyle style);

    // Named colours.
    static QColor blue();
    static QColor green();
    static QColor orange();
    static QColor red();
    static QColor yellow();
    static QColor gray();
    static QColor purple();
    static QColor white();
    static QColor black();
    // The product's own accent, "1f2937". Selected rows use blue() instead.
    static QColor accent();

    // Palette colours.
    static QColor label();
    static QColor secondaryLabel();
    static QColor textBackground();
    static QColor windowBackground();
    static QColor controlBackground();
    static QColor separator();

    // The colour at the given opacity (0..1), multiplied into its alpha.
    static QColor withOpacity(const QColor& color, double opacity);
    // "rgba(r, g, b, a)" for style sheets.
    static QString css(const QColor& color);
};

} // namespace cardora
