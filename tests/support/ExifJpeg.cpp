/*
 * Builds JPEG test data by splicing segments into an encoded picture, and draws and recognises a
 * four-colour picture that shows how it was turned. app1() gives each segment its marker and
 * length; the inserting functions find their place by the length fields already in the file.
 * Drawing and recognising both take their colours from quadrantColour(), so they agree.
 */
#include "ExifJpeg.h"

#include <QPainter>

#include <cstdlib>
#include <limits>

namespace cardora::test {

namespace {

// The length counts its own two bytes but not the marker: a payload of 300 bytes gives 302, stored
// as 01 2E. Two bytes hold no more than 65535, so the payload may have 65533 bytes at most.
QByteArray app1(const QByteArray& payload)
{
    const int length = int(payload.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// `at` is the position of the segment's FF byte, and at + 3 must lie inside the array.
int lengthAt(const QByteArray& jpeg, qsizetype at)
{
    return (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
}

// Where the coded data that starts at `at` ends: at the next marker that is
// neither a stuffed zero nor a restart.
qsizetype afterCodedData(const QByteArray& jpeg, qsizetype at)
{
    while (at + 1 < jpeg.size()) {
        const auto next = uchar(jpeg[at + 1]);
        // After FF FF the search moves on by one byte, so the second FF can still begin a marker.
        if (uchar(jpeg[at]) == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
            return at;
        ++at;
    }
    return jpeg.size();
}

} // namespace

ExifSegment ExifSegment::orientation(int value, bool bigEndian)
{
    ExifSegment segment;
    segment.bigEndian = bigEndian;
    segment.first = {ExifEntry{0x0112, 3, 1, quint32(value)}};
    return segment;
}

QByteArray ExifSegment::bytes() const
{
    QByteArray tiff;
    // Writes the low bytes of the value in the chosen order: 0x0112 in two bytes becomes 01 12 or
    // 12 01.
    const auto put = [&tiff, this](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            tiff.append(char((value >> shift) & 0xFF));
        }
    };
    tiff.append(bigEndian ? "MM" : "II");
    put(magic, 2);
    put(8, 4); // the first directory right after this header
    const auto directory = [&](const QList<ExifEntry>& entries, bool more) {
        put(quint32(entries.size()), 2);
        for (const ExifEntry& entry : entries) {
            put(entry.tag, 2);
            put(entry.type, 2);
            put(entry.count, 4);
            // A SHORT sits in the first two of the four value bytes in either byte order. Written
            // as one four-byte number, a big-endian one would land in the last two.
            if (entry.type == 3) {
                put(entry.value, 2);
                put(entry.count > 1 ? entry.value : 0, 2);
            } else {
                put(entry.value, 4);
            }
        }
        // The next directory follows this one.
        put(more ? quint32(tiff.size() + 4) : 0, 4);
    };
    // Offsets count from the byte order mark, not from the signature. With one entry in the first
    // directory, 8 + 2 + 12 = 22 bytes precede the link, which then holds 26, where the second
    // directory starts.
    directory(first, !second.isEmpty());
    if (!second.isEmpty())
        directory(second, false);
    return app1(signature + tiff);
}

QByteArray xmpSegment()
{
    // The explicit size keeps the zero byte that ends the namespace; without it the array would
    // stop before that byte.
    return app1(QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
                + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                  "<rdf:Description xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" "
                  "xmpNote:HasExtendedXMP=\"5E6F1A2B3C4D5E6F7A8B9C0D1E2F3A4B\"/></rdf:RDF></x:xmpmeta>");
}

QByteArray xmpExtensionSegment()
{
    const QByteArray part = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                            "<rdf:Description xmlns:GDepth=\"http://ns.google.com/photos/1.0/depthmap/\" "
                            "GDepth:Format=\"RangeInverse\"/></rdf:RDF></x:xmpmeta>";
    QByteArray payload("http://ns.adobe.com/xmp/extension/\0", 35);
    // The same 32 characters as HasExtendedXMP in xmpSegment(), which tie the two segments
    // together; change both or neither.
    payload += "5E6F1A2B3C4D5E6F7A8B9C0D1E2F3A4B"; // the digest of the whole extension
    // The extension has a single part, so the whole size is that part's size and its offset is
    // zero.
    const quint32 whole = quint32(part.size());
    for (int shift : {24, 16, 8, 0})
        payload.append(char((whole >> shift) & 0xFF));
    payload.append(QByteArray(4, '\0')); // this part's offset
    return app1(payload + part);
}

QByteArray withHeaderSegments(const QByteArray& jpeg, const QList<QByteArray>& segments)
{
    // Position 2 is just past the start of image. An APP0 with a length field of 16 moves it to 2
    // + 2 + 16 = 20.
    qsizetype at = 2;
    if (jpeg.size() > 4 && uchar(jpeg[3]) == 0xE0)
        at += 2 + lengthAt(jpeg, 2);
    QByteArray out = jpeg;
    out.insert(at, segments.join());
    return out;
}

QByteArray withSegmentBeforeScan(const QByteArray& jpeg, int scan, const QByteArray& segment)
{
    int seen = 0;
    for (qsizetype at = 2; at + 3 < jpeg.size();) {
        const auto marker = uchar(jpeg[at + 1]);
        if (uchar(jpeg[at]) != 0xFF || marker == 0xD9)
            break;
        // The counter moves only at a scan marker. For scan 1, the first one compares 0 and goes
        // on, the second compares 1 and matches.
        if (marker == 0xDA && seen++ == scan) {
            QByteArray out = jpeg;
            out.insert(at, segment);
            return out;
        }
        // The length covers only the scan's header. The coded data after it has no length of its
        // own, so its end has to be searched for.
        at += 2 + lengthAt(jpeg, at);
        if (marker == 0xDA)
            at = afterCodedData(jpeg, at);
    }
    return jpeg;
}

QColor quadrantColour(Quadrant quadrant)
{
    switch (quadrant) {
    case Quadrant::topLeft: return QColor(0xE0, 0x20, 0x20);
    case Quadrant::topRight: return QColor(0x20, 0xC0, 0x30);
    case Quadrant::bottomLeft: return QColor(0x20, 0x40, 0xE0);
    case Quadrant::bottomRight: return QColor(0xF0, 0xE0, 0x30);
    }
    return {};
}

QImage fourQuadrants(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // The right and lower parts take the odd pixel: a width of 5 splits into 2 and 3. A new QImage
    // is uninitialised, so every pixel must be painted.
    const int half = size.width() / 2, middle = size.height() / 2;
    painter.fillRect(QRect(0, 0, half, middle), quadrantColour(Quadrant::topLeft));
    painter.fillRect(QRect(half, 0, size.width() - half, middle), quadrantColour(Quadrant::topRight));
    painter.fillRect(QRect(0, middle, half, size.height() - middle), quadrantColour(Quadrant::bottomLeft));
    painter.fillRect(QRect(half, middle, size.width() - half, size.height() - middle), quadrantColour(Quadrant::bottomRight));
    return image;
}

std::optional<Quadrant> quadrantShownAt(const QImage& picture, Quadrant where)
{
    const bool right = where == Quadrant::topRight || where == Quadrant::bottomRight;
    const bool bottom = where == Quadrant::bottomLeft || where == Quadrant::bottomRight;
    // Samples one pixel in the middle of the quadrant, away from the blurred edges: at a width of
    // 80, x is 20 or 60.
    const QColor shown = picture.pixelColor((right ? 3 : 1) * picture.width() / 4, (bottom ? 3 : 1) * picture.height() / 4);
    std::optional<Quadrant> nearest;
    int best = std::numeric_limits<int>::max();
    for (Quadrant quadrant : {Quadrant::topLeft, Quadrant::topRight, Quadrant::bottomLeft, Quadrant::bottomRight}) {
        const QColor colour = quadrantColour(quadrant);
        const int distance = std::abs(colour.red() - shown.red()) + std::abs(colour.green() - shown.green())
                           + std::abs(colour.blue() - shown.blue());
        // The limit leaves room for colours changed by lossy encoding. The two closest colours,
        // top left and bottom right, are 16 + 192 + 16 = 224 apart, so no pixel can be within 90
        // of both.
        if (distance < best && distance < 90) {
            best = distance;
            nearest = quadrant;
        }
    }
    return nearest;
}

} // namespace cardora::test
