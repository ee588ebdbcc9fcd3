/*
 * Turns a hexadecimal colour string into an opaque colour. The text is trimmed at both ends,
 * scanned into one number, and the count of its characters then decides how that number is split
 * into red, green and blue. Nothing is reported as an error: unusable input gives black or
 * whatever digits were read.
 */
#include "controls/HexColor.h"

#include "base/Graphemes.h"

namespace cardora {

namespace {

bool isLetterMarkOrDigit(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

// Strips every character that is not a letter, mark or digit from both ends.
QString trimmed(const QString& text)
{
    // Works on code points, so a surrogate pair is judged as one character. "#ff8800 " becomes
    // "ff8800"; signs between letters stay.
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && !isLetterMarkOrDigit(codePoints.at(first)))
        ++first;
    while (last > first && !isLetterMarkOrDigit(codePoints.at(last - 1)))
        --last;
    const QList<uint> kept = codePoints.mid(first, last - first);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads an optional "0x" prefix and then hexadecimal digits up to the first
// other character; 0 when there are none.
quint64 scanHex(const QString& text)
{
    qsizetype i = 0;
    // The prefix is skipped only when a hexadecimal digit follows it.
    if (text.size() > 2 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X')
        && hexDigit(text.at(2)) >= 0)
        i = 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text.at(i));
        if (digit < 0)
            break;
        // Another shift would push out the top bits, so the value stops at the maximum.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        value = (value << 4) | quint64(digit);
    }
    return value;
}

} // namespace

QColor colorFromHex(const QString& hex)
{
    const QString digits = trimmed(hex);
    const quint64 value = scanHex(digits);
    int red = 0, green = 0, blue = 0;
    // Counts the whole trimmed text, including a prefix and characters the scan stopped at:
    // "12g456" counts six but has the value 0x12, giving blue 18.
    switch (graphemes::count(digits)) {
    case 6:
        red = int((value >> 16) & 0xFF);
        green = int((value >> 8) & 0xFF);
        blue = int(value & 0xFF);
        break;
    case 3:
        // Multiplying by 17 doubles the digit: "f80" gives 255, 136, 0, the same as "ff8800".
        red = int((value >> 8) & 0xF) * 17;
        green = int((value >> 4) & 0xF) * 17;
        blue = int(value & 0xF) * 17;
        break;
    default:
        break;
    }
    return QColor::fromRgb(red, green, blue);
}

} // namespace cardora
