#pragma once

#include <QColor>
#include <QString>

namespace cardora {

// A colour from three or six hexadecimal digits ("1f2937", "#fff"). Text it
// cannot read gives opaque black; there is no alpha form.
QColor colorFromHex(const QString& hex);

} // namespace cardora
