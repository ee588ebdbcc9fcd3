/*
 * Supplies fonts and colours from fixed values and from the application's palette and system
 * fonts. Nothing is cached: each call builds its result anew, so a caller that stores a colour
 * keeps the old one after a palette change.
 */
#include "controls/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace cardora {

namespace {
// Needs a QApplication for the real palette, so the palette colours should not be read in static
// initialisers.
QPalette palette()
{
    return QApplication::palette();
}
} // namespace

int Theme::pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::subheadline: return 11;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2: return 10;
    }
    // Reached only for a value outside the enumerators. The switch has no default, so compilers
    // can warn when a new style lacks a size.
    return 13;
}

QFont Theme::font(TextStyle style)
{
    // Headline and body share 13 pixels; the weight alone tells them apart.
    return font(style, style == TextStyle::headline ? QFont::DemiBold : QFont::Normal);
}

QFont Theme::font(TextStyle style, QFont::Weight weight)
{
    return systemFont(pixelSize(style), weight);
}

QFont Theme::systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Replaces the point size of the system font, so text does not follow the user's font size
    // setting.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont Theme::monospacedFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont Theme::monospacedFont(TextStyle style, QFont::Weight weight)
{
    return monospacedFont(pixelSize(style), weight);
}

QColor Theme::blue() { return QColor(0x00, 0x7A, 0xFF); }
QColor Theme::green() { return QColor(0x34, 0xC7, 0x59); }
QColor Theme::orange() { return QColor(0xFF, 0x95, 0x00); }
QColor Theme::red() { return QColor(0xFF, 0x3B, 0x30); }
QColor Theme::yellow() { return QColor(0xFF, 0xCC, 0x00); }
QColor Theme::gray() { return QColor(0x8E, 0x8E, 0x93); }
QColor Theme::purple() { return QColor(0xAF, 0x52, 0xDE); }
QColor Theme::white() { return QColor(Qt::white); }
QColor Theme::black() { return QColor(Qt::black); }
QColor Theme::accent() { return QColor(0x1F, 0x29, 0x37); }

QColor Theme::label() { return palette().color(QPalette::WindowText); }
QColor Theme::secondaryLabel() { return withOpacity(label(), 0.55); }
QColor Theme::textBackground() { return palette().color(QPalette::Base); }
QColor Theme::windowBackground() { return palette().color(QPalette::Window); }
QColor Theme::controlBackground() { return palette().color(QPalette::Base); }
QColor Theme::separator() { return withOpacity(label(), 0.12); }

QColor Theme::withOpacity(const QColor& color, double opacity)
{
    QColor result = color;
    // Multiplies instead of replacing: a colour with alpha 0.5 at opacity 0.5 ends at 0.25.
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

QString Theme::css(const QColor& color)
{
    // Alpha is written as an integer from 0 to 255, not as a fraction: blue() becomes "rgba(0,
    // 122, 255, 255)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace cardora
