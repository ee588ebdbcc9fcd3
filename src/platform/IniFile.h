#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace cardora {

// The INI text of the user-defaults file, in the dialect QSettings writes
// (so files of older versions read the same), but only plain values: strings,
// lists of strings and byte arrays. Typed "@Variant(…)", "@Rect(…)" and the
// like are never turned into objects: such a key is skipped.
namespace ini {

struct Parsed {
    QVariantMap values;
    QStringList skippedKeys;   // typed values left unread
};

// The values of an INI text, or none when the text is damaged (not UTF-8, a
// NUL byte, a line that is neither a section, a comment nor "key=value", an
// unclosed section or quote).
std::optional<Parsed> parse(const QByteArray& text);

// The INI text of values (bools, numbers, strings, string lists, bytes).
QByteArray serialize(const QVariantMap& values);

} // namespace ini
} // namespace cardora
