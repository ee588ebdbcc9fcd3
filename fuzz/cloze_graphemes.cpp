// Cloze numbering and grapheme counting over any text. A line break splits
// the input into the field text and the selection.
#include "FuzzSupport.h"

#include "base/Graphemes.h"
#include "model/ClozeHelpers.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const qsizetype split = input.indexOf(QLatin1Char('\n'));
    const QString field = split < 0 ? input : input.left(split);
    const QString selection = split < 0 ? QString() : input.mid(split + 1);

    const qint64 next = ClozeHelpers::nextClozeNumber(field);
    const qint64 current = ClozeHelpers::currentClozeNumber(field);
    if (next < 1 || current < 0 || (current > 0 && next < current))
        std::abort();
    ClozeHelpers::wrapInCloze(field, selection, current, false);
    const QString wrapped = ClozeHelpers::wrapInCloze(field, selection, 0, true);
    ClozeHelpers::nextClozeNumber(wrapped);

    const qsizetype count = graphemes::count(input);
    if (count < 0 || count > input.size())
        std::abort();
    for (qsizetype limit : {qsizetype(0), qsizetype(1), count / 2, count, count + 1}) {
        const QString prefix = graphemes::prefix(input, limit);
        // Qt's finder may join two clusters of the whole text once the text
        // is cut after them (flags, Indic syllables): a prefix may count one
        // fewer, never more than the limit.
        if (!input.startsWith(prefix) || graphemes::count(prefix) > std::min(limit, count))
            std::abort();
    }
    return 0;
}
