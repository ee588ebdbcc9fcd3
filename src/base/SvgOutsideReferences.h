#pragma once

#include <QByteArray>

#include <optional>

namespace cardora {

// A drawing from outside is drawn from its own bytes only. Qt's SVG reader
// loads the file an <image> names (a path, a file: URL, a path relative to
// the working folder) and the CSS file an xml-stylesheet instruction names,
// so a drawing could show one of the user's files in its preview. Before
// the reader sees it, those are taken out: every <image> whose href is not
// a data: URL, with what it holds, and every xml-stylesheet instruction.
// A gzip drawing (SVGZ) is inflated here first, under a cap, since Qt's own
// inflation has none. The rest of the drawing is left as it was.
class SvgOutsideReferences {
public:
    // The drawing as plain SVG with nothing outside it: the same bytes when
    // it names nothing outside. Empty when it is no drawing to draw: XML the
    // SVG reader would refuse too, or a gzip stream that is broken or
    // inflates past `largestInflated` bytes.
    static std::optional<QByteArray> removed(const QByteArray& drawing, qint64 largestInflated);

    static bool isGzip(const QByteArray& bytes);
};

} // namespace cardora
