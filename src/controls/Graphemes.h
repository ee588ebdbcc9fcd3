#pragma once

#include <QString>

namespace cardora {

// User-perceived characters of a text (an accented letter written with a
// combining mark, or an emoji, counts once).
int graphemeCount(const QString& text);

} // namespace cardora
