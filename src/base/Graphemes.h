#pragma once

#include <QString>

namespace cardora::graphemes {

// Text lengths count user-perceived characters (grapheme clusters), so an
// emoji or a letter with combining marks counts once.
qsizetype count(const QString& text);

// The first `limit` user-perceived characters of text (all of it when shorter).
QString prefix(const QString& text, qsizetype limit);

} // namespace cardora::graphemes
