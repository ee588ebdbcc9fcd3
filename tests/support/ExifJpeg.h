#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

#include <optional>

namespace cardora::test {

// One entry of a TIFF directory: its value in the entry's own four bytes (a
// SHORT's first, and again in the next two when there are two).
struct ExifEntry {
    quint16 tag = 0x0112; // orientation
    quint16 type = 3;     // SHORT
    quint32 count = 1;
    quint32 value = 1;
};

// An Exif APP1 segment as cameras write it, and as they get it wrong: its
// signature, byte order, TIFF magic and two directories are the caller's.
struct ExifSegment {
    QByteArray signature = QByteArray("Exif\0\0", 6);
    bool bigEndian = false;
    quint16 magic = 42;
    QList<ExifEntry> first;  // IFD0, the picture's own
    QList<ExifEntry> second; // IFD1, the thumbnail's; none when empty

    static ExifSegment orientation(int value, bool bigEndian = false);
    // The whole segment, marker and length included.
    QByteArray bytes() const;
};

// An APP1 segment of XMP, as photo software writes it, and one of the XMP
// extension that carries what does not fit in one (phones write it first).
QByteArray xmpSegment();
QByteArray xmpExtensionSegment();

// The JPEG with the segments put in after its JFIF APP0 (after its start
// of image when it has none), in that order.
QByteArray withHeaderSegments(const QByteArray& jpeg, const QList<QByteArray>& segments);
// The JPEG with the segment put in just before its scan of that index (0 is
// the first scan); unchanged when it has fewer.
QByteArray withSegmentBeforeScan(const QByteArray& jpeg, int scan, const QByteArray& segment);

// A photo of four flat quadrants, each its own colour, so that where each
// corner went shows how it was turned or mirrored.
enum class Quadrant { topLeft, topRight, bottomLeft, bottomRight };
QColor quadrantColour(Quadrant quadrant);
QImage fourQuadrants(QSize size);
// The quadrant whose colour is nearest to the middle of that quadrant of the
// picture; nothing when no colour is near.
std::optional<Quadrant> quadrantShownAt(const QImage& picture, Quadrant where);

} // namespace cardora::test
