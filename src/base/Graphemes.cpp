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

QString prefixWithinBytes(const QString& text, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return {};
    // A code unit is at most three bytes, a surrogate pair four.
    if (text.size() * 3 <= maxBytes || text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (;;) {
        const qsizetype next = nextBoundary(finder, text);
        if (next == -1)
            return text;
        bytes += QStringView(text).sliced(kept, next - kept).toUtf8().size();
        if (bytes > maxBytes)
            return text.left(kept);
        kept = next;
    }
}

} // namespace cardora::graphemes
