#include "base/Graphemes.h"

#include <QTextBoundaryFinder>

namespace cardora::graphemes {

namespace {

// Qt's finder can put a boundary between the two halves of a surrogate pair
// (seen after runs of replacement characters); a character is never split.
qsizetype nextBoundary(QTextBoundaryFinder& finder, const QString& text)
{
    qsizetype next = finder.toNextBoundary();
    while (next > 0 && next < text.size() && text.at(next - 1).isHighSurrogate() && text.at(next).isLowSurrogate())
        next = finder.toNextBoundary();
    return next;
}

} // namespace

qsizetype count(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (nextBoundary(finder, text) != -1)
        ++clusters;
    return clusters;
}

QString prefix(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit) // a cluster is at least one code unit
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    qsizetype position = 0;
    while (clusters < limit) {
        const qsizetype next = nextBoundary(finder, text);
        if (next == -1)
            return text;
        position = next;
        ++clusters;
    }
    return text.left(position);
}

} // namespace cardora::graphemes
