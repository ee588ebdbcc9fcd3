#pragma once

#include <QString>

namespace cardora {

// Numbering of Anki cloze markers "{{cN::text}}" in plain text.
class ClozeHelpers {
public:
    // One more than the highest number in the text, 1 when there is none.
    // Saturates at the largest 64-bit value.
    static qint64 nextClozeNumber(const QString& text);
    // The highest number in the text, 1 when there is none.
    static qint64 currentClozeNumber(const QString& text);
    // Wraps the first occurrence of the selection in a cloze, or appends the
    // cloze after a blank line when the selection is not in the field.
    // With isNewCloze the number is the next free one and `number` is unused.
    static QString wrapInCloze(const QString& fieldText, const QString& selectedText, qint64 number,
                               bool isNewCloze);
};

} // namespace cardora
