#pragma once

#include <QString>

namespace cardora::graphemes {

// Text lengths count user-perceived characters (grapheme clusters), so an
// emoji or a letter with combining marks counts once.
qsizetype count(const QString& text);

// The first `limit` user-perceived characters of text (all of it when shorter).
QString prefix(const QString& text, qsizetype limit);

// The longest run of whole user-perceived characters at the start of text
// whose UTF-8 form takes at most maxBytes bytes (all of it when it fits).
QString prefixWithinBytes(const QString& text, qsizetype maxBytes);

} // namespace cardora::graphemes
