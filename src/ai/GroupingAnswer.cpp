/*
 * Searches the upper-cased reply for YES and accepts a hit bounded by non-word characters or the
 * text's ends.
 */
#include "ai/GroupingAnswer.h"

namespace cardora {

namespace {
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}
} // namespace

bool GroupingAnswer::isYes(const QString& reply)
{
    const QString answer = reply.trimmed().toUpper();
    const QLatin1String yes("YES");
    // A failed hit does not end the search: in "eyes, yes" the one at 1 follows E, the one at 6
    // passes.
    for (qsizetype at = answer.indexOf(yes); at >= 0; at = answer.indexOf(yes, at + 1)) {
        const bool startsWord = at == 0 || !isWordCharacter(answer.at(at - 1));
        const qsizetype end = at + yes.size();
        const bool endsWord = end == answer.size() || !isWordCharacter(answer.at(end));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace cardora
