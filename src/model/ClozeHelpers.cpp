/*
 * Finds cloze markers with one regular expression and derives the numbers for new or repeated
 * clozes from the highest one found. Both number queries rest on that scan, and wrapInCloze uses
 * it when a new cloze is wanted. Nothing is kept between calls.
 */
#include "model/ClozeHelpers.h"

#include <QRegularExpression>

#include <limits>
#include <optional>

namespace cardora {

namespace {
// The largest marker number in the text. Digits that overflow 64 bits are
// skipped; no closing "}}" is needed for a marker to count.
std::optional<qint64> highestClozeNumber(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("\\{\\{c(\\d+)::"));
    if (!marker.isValid())
        return std::nullopt;
    std::optional<qint64> highest;
    auto matches = marker.globalMatch(text);
    while (matches.hasNext()) {
        bool ok = false;
        const qint64 number = matches.next().captured(1).toLongLong(&ok, 10);
        // The first valid number is taken whatever its value; later ones must be larger. For
        // "{{c3::a}} {{c1::b}}" the result is 3, so gaps in the numbering are not filled.
        if (ok && (!highest || number > *highest))
            highest = number;
    }
    return highest;
}
} // namespace

qint64 ClozeHelpers::nextClozeNumber(const QString& text)
{
    const auto highest = highestClozeNumber(text);
    if (!highest)
        return 1;
    // Adding one to the largest value would be signed overflow, which is undefined behaviour.
    if (*highest == std::numeric_limits<qint64>::max())
        return *highest;
    return *highest + 1;
}

qint64 ClozeHelpers::currentClozeNumber(const QString& text)
{
    return highestClozeNumber(text).value_or(1);
}

QString ClozeHelpers::wrapInCloze(const QString& fieldText, const QString& selectedText, qint64 number, bool isNewCloze)
{
    // A selection of nothing but white space leaves the field unchanged, so no blank cloze is
    // made.
    if (selectedText.trimmed().isEmpty())
        return fieldText;
    const qint64 clozeNumber = isNewCloze ? nextClozeNumber(fieldText) : number;
    const QString cloze = QStringLiteral("{{c") + QString::number(clozeNumber) + QStringLiteral("::") + selectedText
                          + QStringLiteral("}}");

    // Only the first exact match is replaced. With "{{c1::a}} b", the selection "b" and isNewCloze
    // set, the result is "{{c1::a}} {{c2::b}}".
    const qsizetype at = fieldText.indexOf(selectedText, 0, Qt::CaseSensitive);
    if (at >= 0) {
        QString result = fieldText;
        result.replace(at, selectedText.size(), cloze);
        return result;
    }
    if (fieldText.isEmpty())
        return cloze;
    return fieldText + QStringLiteral("\n\n") + cloze;
}

} // namespace cardora
