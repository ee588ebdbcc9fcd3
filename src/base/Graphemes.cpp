#include "base/Graphemes.h"

#include <QTextBoundaryFinder>

namespace cardora::graphemes {

qsizetype count(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() != -1)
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
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        position = next;
        ++clusters;
    }
    return text.left(position);
}

} // namespace cardora::graphemes
