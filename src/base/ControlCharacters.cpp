/*
 * Sorts each UTF-16 code unit into keep, turn into a line feed, or drop, and copies the text only
 * from the first unit that must change. Text with nothing to change is returned as it came.
 */
#include "base/ControlCharacters.h"

#include <algorithm>

namespace cardora {

namespace {
enum class Kind { Kept, LineBreak, Dropped };

Kind kindOf(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case u'\t':
    case u'\n':
    case u'\r':
        return Kind::Kept;
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x0085: // next line
        return Kind::LineBreak;
    default:
        // Only the control character itself goes: ESC followed by "[0m" leaves "[0m" in the text.
        return u < 0x0020 || (u >= 0x007F && u <= 0x009F) ? Kind::Dropped : Kind::Kept;
    }
}
} // namespace

QString withoutControlCharacters(const QString& text)
{
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return kindOf(c) != Kind::Kept; });
    if (first == text.cend())
        return text;
    // One buffer written once: a copied selection may run to megabytes.
    QString result(text.size(), Qt::Uninitialized);
    // Each unit yields at most one, so a buffer of the text's size cannot overflow.
    QChar* out = std::copy(text.cbegin(), first, result.data());
    for (auto c = first; c != text.cend(); ++c) {
        switch (kindOf(*c)) {
        case Kind::Kept:
            *out++ = *c;
            break;
        case Kind::LineBreak:
            *out++ = u'\n';
            break;
        case Kind::Dropped:
            break;
        }
    }
    result.truncate(out - result.constData());
    return result;
}

} // namespace cardora
