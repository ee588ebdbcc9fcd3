#pragma once

#include <QString>

namespace cardora {

// Text from another program without the control characters it may carry
// (a terminal's escapes, a PDF's, a hostile selection owner's NUL): C0, DEL
// and C1 are dropped, except the tab and the line breaks. Line feed and
// carriage return stay as they are; vertical tab, form feed and next line
// become a line feed, so the lines they separate stay apart. Everything
// else (emoji, CJK, combining marks, joiners) is left as it is.
QString withoutControlCharacters(const QString& text);

} // namespace cardora
