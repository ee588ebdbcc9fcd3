#include "base/PictureHeader.h"

#include "base/PictureOrientation.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <limits>

namespace cardora {

namespace {

class Bytes {
public:
    explicit Bytes(const QByteArray& data)
        : m_bytes(reinterpret_cast<const uchar*>(data.constData()))
        , m_size(data.size())
    {
    }
    qsizetype size() const { return m_size; }
    bool has(qsizetype at, qsizetype count) const { return at >= 0 && count >= 0 && at <= m_size - count; }
    uchar at(qsizetype index) const { return m_bytes[index]; }
    const uchar* from(qsizetype index) const { return m_bytes + index; }
    quint32 bigEndian16(qsizetype at) const { return (quint32(m_bytes[at]) << 8) | m_bytes[at + 1]; }
    quint32 bigEndian32(qsizetype at) const { return (bigEndian16(at) << 16) | bigEndian16(at + 2); }
    quint32 littleEndian16(qsizetype at) const { return m_bytes[at] | (quint32(m_bytes[at + 1]) << 8); }
    quint32 littleEndian24(qsizetype at) const { return littleEndian16(at) | (quint32(m_bytes[at + 2]) << 16); }
    quint32 littleEndian32(qsizetype at) const { return littleEndian16(at) | (littleEndian16(at + 2) << 16); }
    bool startsWith(qsizetype at, const char* text) const
    {
        const auto length = qsizetype(std::strlen(text));
        return has(at, length) && std::memcmp(m_bytes + at, text, size_t(length)) == 0;
    }

private:
    const uchar* m_bytes;
    qsizetype m_size;
};

qint64 saturatingProduct(qint64 a, qint64 b)
{
    qint64 product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<qint64>::max() : product;
}

qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

qint64 ceilDivide(qint64 value, qint64 by)
{
    return (value + by - 1) / by;
}

qint64 roundUp(qint64 value, qint64 to)
{
    return ceilDivide(value, to) * to;
}

int bytesPerPixel(QImage::Format format, int otherwise)
{
    if (format == QImage::Format_Invalid)
        return otherwise;
    return std::max(1, int(ceilDivide(QImage::toPixelFormat(format).bitsPerPixel(), 8)));
}

// A format decoded whole holds its bitmap (copies of it, for some), and a
// smaller copy is scaled from a 32-bit (64 for deeper pixels) premultiplied
// copy of the whole: what a check, a preview or a recognition copy costs.
qint64 wholeDecodeBytes(const PictureHeader& header, int copies = 1, bool deep = false)
{
    const qint64 scalingCopy = saturatingProduct(header.pixels(), deep || header.bitmapBytesPerPixel > 4 ? 8 : 4);
    return saturatingSum(saturatingProduct(copies, header.bitmapBytes()), scalingCopy);
}

struct JpegComponent {
    int id = 0;
    int horizontal = 1;
    int vertical = 1;
    qint64 blocks = 0; // the component's own 8x8 blocks
};

// A progressive or multi-scan JPEG keeps every coefficient of the picture
// between scans: 64 of 2 bytes a block, in rows and columns rounded up to
// whole sample factors.
qint64 coefficientBytes(QSize size, const QList<JpegComponent>& components)
{
    int maxHorizontal = 1, maxVertical = 1;
    for (const JpegComponent& component : components) {
        maxHorizontal = std::max(maxHorizontal, component.horizontal);
        maxVertical = std::max(maxVertical, component.vertical);
    }
    qint64 bytes = 0;
    for (const JpegComponent& component : components) {
        const qint64 across = ceilDivide(qint64(size.width()) * component.horizontal, 8LL * maxHorizontal);
        const qint64 down = ceilDivide(qint64(size.height()) * component.vertical, 8LL * maxVertical);
        bytes += roundUp(across, component.horizontal) * roundUp(down, component.vertical) * 128;
    }
    return bytes;
}

// A JPEG as its markers lay it out: the frame, and what each scan covers.
// Segments are skipped by their length, so a thumbnail's own markers inside
// an APP1 segment never count; a scan's coded data runs to the next marker
// that is neither a stuffed zero nor a restart.
void readJpeg(const Bytes& bytes, PictureHeader& header)
{
    header.broken = true;
    if (bytes.size() < 4 || bytes.at(0) != 0xFF || bytes.at(1) != 0xD8)
        return;
    using Component = JpegComponent;
    QList<Component> components;
    bool huffman = false;
    bool progressive = false;
    bool oriented = false;
    qsizetype at = 2;
    while (at < bytes.size()) {
        // Markers may be padded with any number of 0xFF; stray bytes between
        // segments are skipped, as decoders do.
        if (bytes.at(at) != 0xFF) {
            ++at;
            continue;
        }
        while (at < bytes.size() && bytes.at(at) == 0xFF)
            ++at;
        if (at >= bytes.size())
            return;
        const uchar marker = bytes.at(at++);
        if (marker == 0xD9) {
            header.broken = components.isEmpty() || header.scans == 0;
            break;
        }
        // Markers without a segment.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (!bytes.has(at, 2))
            return;
        const qsizetype length = bytes.bigEndian16(at);
        if (length < 2 || !bytes.has(at, length))
            return;
        const qsizetype segment = at + 2;
        at += length;
        // A camera's orientation, from the segments before the first scan,
        // which is all a decoder has read when it sizes its output: the
        // first Exif segment whose first directory says one.
        if (marker == 0xE1 && header.scans == 0 && !oriented) {
            const auto view = QByteArrayView(reinterpret_cast<const char*>(bytes.from(segment)), length - 2);
            if (const std::optional<int> exif = PictureOrientation::exifValue(view)) {
                oriented = true;
                header.transformation = PictureOrientation::fromExif(*exif);
            }
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // One frame, before any scan; a height of 0 would come later
            // (DNL), which decoders do not take.
            if (!components.isEmpty() || length < 8)
                return;
            const int height = int(bytes.bigEndian16(segment + 1));
            const int width = int(bytes.bigEndian16(segment + 3));
            const int count = bytes.at(segment + 5);
            if (width == 0 || height == 0 || count < 1 || count > 4 || length != 8 + 3 * count)
                return;
            int maxHorizontal = 1, maxVertical = 1;
            for (int i = 0; i < count; ++i) {
                Component component;
                component.id = bytes.at(segment + 6 + 3 * i);
                component.horizontal = bytes.at(segment + 7 + 3 * i) >> 4;
                component.vertical = bytes.at(segment + 7 + 3 * i) & 0x0F;
                if (component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1
                    || component.vertical > 4)
                    return;
                maxHorizontal = std::max(maxHorizontal, component.horizontal);
                maxVertical = std::max(maxVertical, component.vertical);
                components.append(component);
            }
            for (Component& component : components) {
                component.blocks = ceilDivide(qint64(width) * component.horizontal, 8LL * maxHorizontal)
                                 * ceilDivide(qint64(height) * component.vertical, 8LL * maxVertical);
            }
            header.size = QSize(width, height);
            huffman = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            // The rows of blocks the decoder keeps for its output, at any scale.
            header.decoderBytes = qint64(width) * count * maxVertical * 8 * 4;
            if (progressive)
                header.decoderBytes += coefficientBytes(header.size, components);
            continue;
        }
        if (marker != 0xDA)
            continue;
        if (components.isEmpty() || length < 6)
            return;
        const int inScan = bytes.at(segment);
        if (inScan < 1 || inScan > components.size() || length != 6 + 2 * inScan)
            return;
        qint64 blocks = 0;
        for (int i = 0; i < inScan; ++i) {
            const int id = bytes.at(segment + 1 + 2 * i);
            const auto found = std::find_if(components.cbegin(), components.cend(),
                                            [id](const Component& component) { return component.id == id; });
            if (found == components.cend())
                return;
            blocks += found->blocks;
        }
        const int spectralStart = bytes.at(segment + 1 + 2 * inScan);
        const int approximationHigh = bytes.at(segment + 3 + 2 * inScan) >> 4;
        // A first scan without every component: more scans follow, and the
        // coefficients wait for them.
        if (header.scans == 0 && !progressive && inScan < components.size())
            header.decoderBytes += coefficientBytes(header.size, components);
        ++header.scans;
        header.blockVisits += blocks;
        const qsizetype coded = at;
        while (true) {
            const void* found = std::memchr(bytes.from(at), 0xFF, size_t(bytes.size() - at));
            if (!found)
                return;
            at = static_cast<const uchar*>(found) - bytes.from(0);
            if (!bytes.has(at, 2))
                return;
            const uchar next = bytes.at(at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            if (next == 0xFF) {
                ++at;
                continue;
            }
            break;
        }
        // Huffman codes are at least a bit long: a sequential scan spends at
        // least two on every block (its DC difference and the end of its
        // AC run), a progressive scan's first DC pass one. Less data than
        // that is a scan cut short, which decoders would fill with grey.
        const qint64 leastBits = !huffman                                     ? 0
                               : !progressive                                 ? 2 * blocks
                               : spectralStart == 0 && approximationHigh == 0 ? blocks
                                                                              : 0;
        if (qint64(at - coded) * 8 < leastBits)
            return;
    }
    if (header.broken)
        return;
    header.bitmapBytesPerPixel = components.size() == 1 ? 1 : 4;
    header.scalesWhileReading = true;
}

// Qt's bytes a pixel for a PNG of this colour type and depth.
int pngBytesPerPixel(int colourType, int depth)
{
    switch (colourType) {
    case 0: return depth == 16 ? 2 : 1;      // grey
    case 3: return 1;                         // palette
    case 2: case 4: case 6: return depth == 16 ? 8 : 4;
    default: return 4;
    }
}

void readPng(const Bytes& bytes, PictureHeader& header)
{
    header.broken = true;
    // The signature, then IHDR first: length 13.
    if (!bytes.startsWith(0, "\x89PNG\r\n\x1a\n") || !bytes.has(8, 8 + 13) || bytes.bigEndian32(8) != 13
        || !bytes.startsWith(12, "IHDR"))
        return;
    const quint32 width = bytes.bigEndian32(16);
    const quint32 height = bytes.bigEndian32(20);
    const int depth = bytes.at(24);
    const int colourType = bytes.at(25);
    const int interlace = bytes.at(28);
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || interlace > 1)
        return;
    header.size = QSize(int(width), int(height));
    header.bitmapBytesPerPixel = pngBytesPerPixel(colourType, depth);
    header.broken = false;
    // Rows of 8-bit colour are read one at a time, scaled as they come; an
    // interlaced picture only comes whole, and so do palette, grey and
    // 16-bit pictures, which Qt reads whole and scales afterwards.
    header.scalesWhileReading = interlace == 0 && depth == 8 && (colourType == 2 || colourType == 6);
    const qint64 rowBytes = qint64(width) * 8 * 2;
    header.decoderBytes = header.scalesWhileReading
                            ? 2 * rowBytes
                            : saturatingSum(wholeDecodeBytes(header, 1, depth == 16), 2 * rowBytes);
}

// Skips a GIF's sub-blocks from at; where they end, or -1 when cut short.
qsizetype afterSubBlocks(const Bytes& bytes, qsizetype at)
{
    while (bytes.has(at, 1)) {
        const int length = bytes.at(at);
        at += 1 + length;
        if (length == 0)
            return at;
    }
    return -1;
}

void readGif(const Bytes& bytes, PictureHeader& header)
{
    header.broken = !bytes.has(0, 13) || !(bytes.startsWith(0, "GIF87a") || bytes.startsWith(0, "GIF89a"));
    if (header.broken)
        return;
    const int width = int(bytes.littleEndian16(6));
    const int height = int(bytes.littleEndian16(8));
    header.broken = width == 0 || height == 0;
    header.size = QSize(width, height);
    header.bitmapBytesPerPixel = 4;
    // The screen, a copy of it for a frame that is to be restored, and the
    // copy a smaller size is scaled from.
    header.decoderBytes = wholeDecodeBytes(header, 2);
    // The first frame is the one read; the decoder goes over all its
    // pixels, however far past the screen it reaches.
    qsizetype at = 13;
    const uchar flags = bytes.at(10);
    if (flags & 0x80)
        at += 3 * (qsizetype(2) << (flags & 0x07));
    while (bytes.has(at, 1)) {
        const uchar block = bytes.at(at);
        if (block == 0x21) {
            at = bytes.has(at, 2) ? afterSubBlocks(bytes, at + 2) : -1;
            if (at < 0)
                return;
            continue;
        }
        if (block != 0x2C || !bytes.has(at, 10))
            return;
        header.framePixels = saturatingProduct(bytes.littleEndian16(at + 5), bytes.littleEndian16(at + 7));
        return;
    }
}

void readBmp(const Bytes& bytes, PictureHeader& header)
{
    header.broken = true;
    if (!bytes.startsWith(0, "BM") || !bytes.has(14, 4))
        return;
    const quint32 dataOffset = bytes.littleEndian32(10);
    const quint32 infoSize = bytes.littleEndian32(14);
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (infoSize == 12) {
        if (!bytes.has(14, 12))
            return;
        width = bytes.littleEndian16(18);
        height = bytes.littleEndian16(20);
        bits = int(bytes.littleEndian16(24));
    } else if (infoSize >= 40) {
        if (!bytes.has(14, 40))
            return;
        width = qint32(bytes.littleEndian32(18));
        height = qint32(bytes.littleEndian32(22));
        bits = int(bytes.littleEndian16(28));
        compression = bytes.littleEndian32(30);
    } else
        return;
    // A negative height only says the rows run top down.
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    header.size = QSize(int(width), int(height));
    // Rows stored as they are (no run-length coding) must all be there.
    const bool plainRows = compression == 0 || compression == 3 || compression == 6;
    if (plainRows) {
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;
        const qint64 stored = bytes.size() - qint64(dataOffset);
        if (stored < 0 || height > stored / rowBytes)
            return;
    }
    header.broken = false;
    // Palette pictures (run-length coded ones too) are decoded whole into
    // a byte a pixel, others into 32 bits.
    header.bitmapBytesPerPixel = bits <= 8 ? 1 : 4;
    header.decoderBytes = wholeDecodeBytes(header);
}

void readWebp(const Bytes& bytes, PictureHeader& header)
{
    header.broken = true;
    if (!bytes.startsWith(0, "RIFF") || !bytes.startsWith(8, "WEBP") || !bytes.has(12, 8))
        return;
    qint64 width = 0, height = 0;
    bool lossless = false, alpha = false, animated = false;
    if (bytes.startsWith(12, "VP8 ")) {
        if (!bytes.has(20, 10) || bytes.at(23) != 0x9D || bytes.at(24) != 0x01 || bytes.at(25) != 0x2A)
            return;
        width = bytes.littleEndian16(26) & 0x3FFF;
        height = bytes.littleEndian16(28) & 0x3FFF;
    } else if (bytes.startsWith(12, "VP8L")) {
        if (!bytes.has(20, 5) || bytes.at(20) != 0x2F)
            return;
        const quint32 bits = bytes.littleEndian32(21);
        width = (bits & 0x3FFF) + 1;
        height = ((bits >> 14) & 0x3FFF) + 1;
        lossless = true;
    } else if (bytes.startsWith(12, "VP8X")) {
        if (!bytes.has(20, 10))
            return;
        const uchar flags = bytes.at(20);
        alpha = flags & 0x10;
        animated = flags & 0x02;
        width = qint64(bytes.littleEndian24(24)) + 1;
        height = qint64(bytes.littleEndian24(27)) + 1;
        // What the chunks after it hold: a lossless picture or frames.
        qsizetype chunk = 30;
        while (bytes.has(chunk, 8)) {
            if (bytes.startsWith(chunk, "VP8L") || bytes.startsWith(chunk, "ANMF"))
                lossless = true;
            chunk += 8 + roundUp(bytes.littleEndian32(chunk + 4), 2);
        }
    } else
        return;
    if (width == 0 || height == 0)
        return;
    header.broken = false;
    header.size = QSize(int(width), int(height));
    header.bitmapBytesPerPixel = 4;
    // The bitmap, a lossless decoder's own picture of the same size, the
    // alpha plane, and for an animation the canvas the frames are laid on.
    const qint64 pixels = header.pixels();
    header.decoderBytes = saturatingSum(
        saturatingProduct(pixels, (lossless ? 4 : 0) + (alpha ? 1 : 0) + (animated ? 4 : 0)), wholeDecodeBytes(header));
}

// An ICO is read as its first entry, whose own header says its size: the
// directory's width and height are only a hint (a PNG entry can be any
// size). A PNG entry is decoded whole, as is a bitmap entry.
void readIco(const Bytes& bytes, PictureHeader& header)
{
    header.broken = true;
    // Icons are of type 1, cursors of type 2.
    const quint32 type = bytes.has(0, 6) ? bytes.littleEndian16(2) : 0;
    if (!bytes.has(0, 6 + 16) || bytes.littleEndian16(0) != 0 || (type != 1 && type != 2) || bytes.littleEndian16(4) == 0)
        return;
    const quint32 length = bytes.littleEndian32(6 + 8);
    const quint32 offset = bytes.littleEndian32(6 + 12);
    if (!bytes.has(offset, length) || length < 16)
        return;
    const QByteArray entry(reinterpret_cast<const char*>(bytes.from(offset)), length);
    const Bytes entryBytes(entry);
    if (entryBytes.startsWith(0, "\x89PNG\r\n\x1a\n")) {
        readPng(entryBytes, header);
        if (header.broken)
            return;
        header.scalesWhileReading = false;
        header.decoderBytes = saturatingSum(wholeDecodeBytes(header, 1, entryBytes.at(24) == 16),
                                            qint64(header.size.width()) * 16);
        return;
    }
    if (!entryBytes.has(0, 40) || entryBytes.littleEndian32(0) < 40)
        return;
    const qint64 width = qint32(entryBytes.littleEndian32(4));
    // The height counts the mask's rows too.
    const qint64 height = qint32(entryBytes.littleEndian32(8)) / 2;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return;
    header.broken = false;
    header.size = QSize(int(width), int(height));
    header.bitmapBytesPerPixel = 4;
    header.decoderBytes = wholeDecodeBytes(header);
}

} // namespace

bool PictureHeader::turned() const
{
    return PictureOrientation::turnsAQuarter(transformation);
}

qint64 PictureHeader::pixels() const
{
    return size.isValid() ? saturatingProduct(size.width(), size.height()) : 0;
}

qint64 PictureHeader::bitmapBytes() const
{
    return saturatingProduct(pixels(), bitmapBytesPerPixel);
}

namespace {

// The formats whose signature says them for sure, as Qt's readers check
// it: known without loading every image plugin to ask each.
QByteArray signedFormat(const Bytes& bytes)
{
    if (bytes.startsWith(0, "\xFF\xD8"))
        return "jpeg";
    if (bytes.startsWith(0, "\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith(0, "GIF87a") || bytes.startsWith(0, "GIF89a"))
        return "gif";
    if (bytes.startsWith(0, "RIFF") && bytes.startsWith(8, "WEBP"))
        return "webp";
    return {};
}

// A TGA has no signature: its header is checked as its reader checks it,
// and only a header of a kind the installed reader takes is called one.
// Before Qt's own sniff, which takes a plain TGA for an icon.
bool isReadableTga(const QByteArray& data, const Bytes& bytes)
{
    if (!bytes.has(0, 18))
        return false;
    const int colourMapType = bytes.at(1);
    const int imageType = bytes.at(2);
    const int depth = bytes.at(16);
    const bool mapped = imageType == 1 || imageType == 9;
    const bool knownType = mapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
    if (!knownType || colourMapType != (mapped ? 1 : 0) || (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        || bytes.littleEndian16(12) == 0 || bytes.littleEndian16(14) == 0 || (bytes.at(17) & 0xC0) != 0)
        return false;
    // Without a colour map its description is all zeros, which an icon's
    // count of images never is.
    if (!mapped && (bytes.at(3) | bytes.at(4) | bytes.at(5) | bytes.at(6) | bytes.at(7)) != 0)
        return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "tga").canRead();
}

PictureHeader readHeader(const QByteArray& data, bool askDecoder)
{
    PictureHeader header;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const Bytes bytes(data);
    // Only the format: its readers peek at the first bytes. The pixel
    // format and the size are not asked of Qt's PNG reader, which inflates
    // every text chunk to answer.
    header.format = signedFormat(bytes);
    if (header.format.isEmpty() && isReadableTga(data, bytes))
        header.format = "tga";
    QImageReader reader(&buffer, header.format);
    if (header.format.isEmpty()) {
        header.format = reader.format().toLower();
        if (header.format == "jpg")
            header.format = "jpeg";
    }
    header.walked = true;
    if (header.format == "jpeg")
        readJpeg(bytes, header);
    else if (header.format == "png")
        readPng(bytes, header);
    else if (header.format == "gif")
        readGif(bytes, header);
    else if (header.format == "bmp" || header.format == "dib")
        readBmp(bytes, header);
    else if (header.format == "webp")
        readWebp(bytes, header);
    else if (header.format == "ico" || header.format == "cur")
        readIco(bytes, header);
    else {
        header.walked = false;
        if (header.format.isEmpty() || !askDecoder)
            return header;
        // Other formats are decoded whole, at the size their reader gives.
        const QSize size = reader.size();
        header.size = size.isValid() && !size.isEmpty() ? size : QSize();
        // A TIFF's orientation tag, as its reader gives it: the pixels are
        // read as stored and turned by this.
        header.transformation = reader.transformation();
        header.scalesWhileReading = reader.supportsOption(QImageIOHandler::ScaledSize);
        const QImage::Format pixelFormat = reader.imageFormat();
        header.bitmapBytesPerPixel = bytesPerPixel(pixelFormat, 8);
        // A TIFF strip may be as large as the picture.
        const int copies = header.format == "tiff" || header.format == "tif" ? 2 : 1;
        const bool deep = pixelFormat == QImage::Format_Grayscale16 || pixelFormat == QImage::Format_Invalid;
        header.decoderBytes = header.scalesWhileReading ? 0 : wholeDecodeBytes(header, copies, deep);
    }
    // Its size as it is shown, upright; what its decoder holds is the same.
    if (header.turned() && header.size.isValid())
        header.size = header.size.transposed();
    return header;
}

} // namespace

PictureHeader PictureHeader::read(const QByteArray& data)
{
    return readHeader(data, false);
}

PictureHeader PictureHeader::readWithDecoder(const QByteArray& data)
{
    return readHeader(data, true);
}

} // namespace cardora
