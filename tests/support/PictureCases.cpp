/*
 * Makes the encoded pictures that picture-reading tests run on, each listed with the verdict and
 * size expected of it. The list functions sort them by purpose: costly to decode, cut or claiming
 * too much, large but ordinary, small ones of many kinds, and those again with more formats. The
 * helpers in the first unnamed namespace write files by hand, since they must say things their
 * data does not bear out. Other cases use Qt's writers, whose formats depend on the installed
 * plugins, so the lists can be shorter on some machines.
 */
#include "PictureCases.h"

#include "EncodedImages.h"
#include "FlatJpeg.h"
#include "FlatPng.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <zlib.h>

namespace cardora::test {

namespace {

using Verdict = PictureReader::Verdict;

// Writes the lowest byte first and only as many bytes as asked, so 24-bit fields work too. A
// negative height passed as quint32 keeps its two's complement: -8000 becomes C0 E0 FF FF.
void appendLittleEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A BMP of 24-bit rows as stored, with as many bytes of rows as given.
QByteArray bmp(int width, int height, qsizetype rowBytesPresent)
{
    // The two headers take 14 + 40 = 54 bytes, and the rows begin there. The file size is that of
    // the bytes present, while width and height can ask for more, which makes a cut file. A
    // negative height means that the top row is first.
    QByteArray out("BM", 2);
    appendLittleEndian(out, quint32(54 + rowBytesPresent), 4);
    appendLittleEndian(out, 0, 4);
    appendLittleEndian(out, 54, 4);
    appendLittleEndian(out, 40, 4);
    appendLittleEndian(out, quint32(width), 4);
    appendLittleEndian(out, quint32(height), 4);
    appendLittleEndian(out, 1, 2);
    appendLittleEndian(out, 24, 2);
    appendLittleEndian(out, 0, 4); // rows as they are
    out.append(QByteArray(20, '\0')); // sizes, resolution and palette: none
    out.append(QByteArray(rowBytesPresent, '\x7F'));
    return out;
}

qsizetype bmpRowBytes(int width)
{
    // Rows are padded to a multiple of four bytes: 300 pixels take 900 bytes, and 5 pixels take 16
    // instead of 15.
    return qsizetype((qint64(width) * 24 + 31) / 32 * 4);
}

// A WebP of the lossless kind whose header says this size, and a few bytes.
QByteArray losslessWebpHeader(QSize size)
{
    QByteArray body("WEBPVP8L", 8);
    appendLittleEndian(body, 5 + 16, 4);
    body.append(char(0x2F));
    // Each side is stored less one in 14 bits, the width lowest, so sides run from 1 to 16384; a
    // larger width would spill into the height.
    appendLittleEndian(body, quint32(size.width() - 1) | (quint32(size.height() - 1) << 14), 4);
    body.append(QByteArray(16, '\0'));
    QByteArray out("RIFF", 4);
    appendLittleEndian(out, quint32(body.size()), 4);
    return out + body;
}

// A WebP of the lossy kind with an alpha plane, whose header says this size.
QByteArray alphaWebpHeader(QSize size)
{
    QByteArray body("WEBPVP8X", 8);
    appendLittleEndian(body, 10, 4);
    // The flag for alpha, then three reserved bytes. The sides follow, less one, in 24 bits each,
    // which allows more than the lossless header does.
    body.append(char(0x10)).append(QByteArray(3, '\0'));
    appendLittleEndian(body, quint32(size.width() - 1), 3);
    appendLittleEndian(body, quint32(size.height() - 1), 3);
    body.append("ALPH", 4);
    appendLittleEndian(body, 2, 4);
    body.append(QByteArray(2, '\0'));
    QByteArray out("RIFF", 4);
    appendLittleEndian(out, quint32(body.size()), 4);
    return out + body;
}

// An ICO whose one directory entry says 256x256 and holds this PNG.
QByteArray icoHolding(const QByteArray& png)
{
    QByteArray out;
    appendLittleEndian(out, 0, 2);
    appendLittleEndian(out, 1, 2);
    appendLittleEndian(out, 1, 2);
    out.append('\0').append('\0').append('\0').append('\0'); // 256x256, no palette
    appendLittleEndian(out, 1, 2);
    appendLittleEndian(out, 32, 2);
    appendLittleEndian(out, quint32(png.size()), 4);
    // The PNG starts right after the 6-byte directory header and its single 16-byte entry, at byte
    // 22.
    appendLittleEndian(out, 6 + 16, 4);
    return out + png;
}

// A GIF whose first frame is this size, on a screen of 64x64.
QByteArray gifWithFramePastItsScreen(QSize frame)
{
    QByteArray gif = flatGif(QSize(64, 64));
    // The frame's descriptor follows the header (13) and its two colours (6).
    const qsizetype descriptor = 13 + 6;
    // Past the comma and two 16-bit offsets come width and height, low byte first. The screen size
    // and the pixel codes stay those of 64x64.
    gif[descriptor + 5] = char(frame.width() & 0xFF);
    gif[descriptor + 6] = char(frame.width() >> 8);
    gif[descriptor + 7] = char(frame.height() & 0xFF);
    gif[descriptor + 8] = char(frame.height() >> 8);
    return gif;
}

// Three levels of ten uses of the level below, over a translucent curved
// path with a wide stroke the size of the drawing: a thousand fills of the
// whole drawing, each through the rasterizer, from 1 KB.
QByteArray svgOfNestedUses()
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                     "width='4000' height='3000'><defs>"
                     "<path id='l0' d='M0 0 C4000 0 4000 3000 0 3000 C2000 1500 3000 1000 0 0 Z' fill='red' "
                     "fill-opacity='0.01' stroke='blue' stroke-opacity='0.01' stroke-width='900'/>";
    // Each level is a group of ten references to the one before: l1 draws the path 10 times, l2
    // 100 times and l3 1000 times. Only l3 is used outside defs, so that one reference starts the
    // whole cascade.
    for (int level = 1; level <= 3; ++level) {
        svg += "<g id='l" + QByteArray::number(level) + "'>";
        for (int i = 0; i < 10; ++i)
            svg += "<use xlink:href='#l" + QByteArray::number(level - 1) + "'/>";
        svg += "</g>";
    }
    svg += "</defs><use xlink:href='#l3'/></svg>";
    return svg;
}

// One entity of 4,000 characters referenced 60,000 times: 240 million
// characters of text from 184 KB.
QByteArray svgOfRepeatedEntities()
{
    QByteArray svg = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a '" + QByteArray(4000, 'a')
                   + "'>]><svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'><text x='0' y='20'>";
    svg += QByteArray("&a;").repeated(60000);
    svg += "</text></svg>";
    return svg;
}

} // namespace

// Pictures whose cost does not show in their size alone. The text chunks inflate to 40 x 8,000,000
// bytes beside a single pixel. A PBM row is 11000 / 8 = 1375 bytes, so that file is about 15 MB,
// but its 121 million pixels take 484 MB at 32 bits each.
QList<PictureCase> picturesOnlyTheHelperBounds()
{
    const QByteArray onePixel = FlatPng{QSize(1, 1)}.bytes();
    QList<PictureCase> cases{
        // The text is skipped: one pixel, as the header says.
        {QStringLiteral("1x1 PNG with 40 zTXt chunks"), withTextChunks(onePixel, "zTXt", 40, 8'000'000),
         Verdict::picture, QSize(1, 1)},
        {QStringLiteral("1x1 PNG with 40 iTXt chunks"), withTextChunks(onePixel, "iTXt", 40, 8'000'000),
         Verdict::picture, QSize(1, 1)},
        // Read whole, and scaled from a 32-bit copy.
        {QStringLiteral("palette PNG of 8000x8000"), FlatPng{QSize(8000, 8000), false, 8, 3}.bytes(), Verdict::picture,
         QSize(8000, 8000)},
        {QStringLiteral("PBM of 11000x11000"),
         QByteArray("P4\n11000 11000\n") + QByteArray(qsizetype(11000 / 8) * 11000, '\0'), Verdict::picture,
         QSize(11000, 11000)},
        // Their render (or parse) takes minutes and gigabytes; the helper's
        // processor time ends it first, and its size is only what the
        // drawing says.
        {QStringLiteral("SVG of 1000 nested uses"), svgOfNestedUses(), Verdict::tookTooLong, QSize()},
        {QStringLiteral("SVG with an entity referenced 60000 times"), svgOfRepeatedEntities(), Verdict::tookTooLong,
         QSize()},
    };
    // Qt writes TIFF through a plugin that may be absent; the case is then left out.
    if (QImageWriter::supportedImageFormats().contains("tiff")) {
        // One bit a pixel keeps this picture near 15 MB before compression. Qt's TIFF writer takes
        // compression 1 as LZW, so the flat fill shrinks much further.
        QImage mono(11000, 11000, QImage::Format_Mono);
        mono.fill(1);
        QImageWriter writer;
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        writer.setDevice(&buffer);
        writer.setFormat("tiff");
        writer.setCompression(1);
        writer.write(mono);
        cases.append({QStringLiteral("1-bit TIFF of 11000x11000"), tiff, Verdict::picture, QSize(11000, 11000)});
    }
    return cases;
}

// Files that are cut, short or costly, with the refusal each must meet. Some fix a limit from both
// sides: 16000x15625 is exactly 250,000,000 pixels and is read, while one more row is too large.
// 301 scans are no picture, but 300 scans are too large at 8000x8000 and a picture at 320x240, in
// the list of small ones.
QList<PictureCase> hostilePictures()
{
    // Small files that match their headers, each made once and then given false sizes below. The
    // scans still hold only a few blocks, so any much larger size is short of data.
    const QByteArray smallProgressiveGrey = FlatJpeg{QSize(16, 16), 1, 1, true}.bytes();
    const QByteArray smallProgressiveColour = FlatJpeg{QSize(16, 16), 3, 1, true}.bytes();
    const QByteArray smallBaseline = FlatJpeg{QSize(16, 16), 3, 2}.bytes();
    // The cut BMP of 16x4194320 asks for 48 bytes a row, about 201 MB, and holds 137. Bytes 6 to 9
    // of a GIF are its screen size, so overwriting them with FF says 65535x65535.
    QList<PictureCase> cases{
        {QStringLiteral("progressive grey JPEG saying 30000x30000"),
         withDeclaredSize(smallProgressiveGrey, QSize(30000, 30000)), Verdict::tooLarge, QSize(30000, 30000)},
        // 144 MP, but 864 MB of coefficients at 4:4:4.
        {QStringLiteral("progressive colour JPEG saying 12000x12000"),
         withDeclaredSize(smallProgressiveColour, QSize(12000, 12000)), Verdict::tooLarge, QSize(12000, 12000)},
        {QStringLiteral("progressive colour JPEG saying 65500x65500"),
         withDeclaredSize(smallProgressiveColour, QSize(65500, 65500)), Verdict::tooLarge, QSize(65500, 65500)},
        {QStringLiteral("baseline JPEG saying 65500x65500"), withDeclaredSize(smallBaseline, QSize(65500, 65500)),
         Verdict::tooLarge, QSize(65500, 65500)},
        // Within every limit, but far too few bytes for its blocks: a grey
        // fill on one road and nothing on another, were it decoded.
        {QStringLiteral("baseline JPEG saying 12000x10000"), withDeclaredSize(smallBaseline, QSize(12000, 10000)),
         Verdict::notPicture, QSize(12000, 10000)},
        {QStringLiteral("progressive JPEG saying 8000x6000"),
         withDeclaredSize(FlatJpeg{QSize(16, 16), 3, 2, true}.bytes(), QSize(8000, 6000)), Verdict::notPicture,
         QSize(8000, 6000)},
        {QStringLiteral("JPEG of 8000x8000 with 6000 scans"), FlatJpeg{QSize(8000, 8000), 1, 1, true, 6000}.bytes(),
         Verdict::notPicture, QSize(8000, 8000)},
        {QStringLiteral("JPEG of 1000x1000 with 301 scans"), FlatJpeg{QSize(1000, 1000), 1, 1, true, 301}.bytes(),
         Verdict::notPicture, QSize(1000, 1000)},
        // 300 scans of 64 MP: far more work than any photo's progression.
        {QStringLiteral("JPEG of 8000x8000 with 300 scans"), FlatJpeg{QSize(8000, 8000), 1, 1, true, 300}.bytes(),
         Verdict::tooLarge, QSize(8000, 8000)},
        {QStringLiteral("cut BMP of 16x4194320"), bmp(16, 4194320, 137), Verdict::notPicture, QSize(16, 4194320)},
        {QStringLiteral("cut top-down BMP of 16000x-8000"), bmp(16000, -8000, 4000), Verdict::notPicture,
         QSize(16000, 8000)},
        {QStringLiteral("BMP one row short"), bmp(300, 200, bmpRowBytes(300) * 199), Verdict::notPicture, QSize(300, 200)},
        {QStringLiteral("interlaced PNG saying 12000x12000"), pngDeclaring(QSize(12000, 12000), true), Verdict::tooLarge,
         QSize(12000, 12000)},
        {QStringLiteral("16-bit PNG saying 65535x65535"), pngDeclaring(QSize(65535, 65535), false, 16), Verdict::tooLarge,
         QSize(65535, 65535)},
        // At the pixel limit, with a few rows of data: read, and found short.
        {QStringLiteral("PNG saying 16000x15625"), pngDeclaring(QSize(16000, 15625), false), Verdict::notPicture,
         QSize(16000, 15625), true},
        {QStringLiteral("PNG saying 16000x15626"), pngDeclaring(QSize(16000, 15626), false), Verdict::tooLarge,
         QSize(16000, 15626)},
        {QStringLiteral("GIF saying 65535x65535"), flatGif(QSize(4, 4)).replace(6, 4, QByteArray("\xFF\xFF\xFF\xFF", 4)),
         Verdict::tooLarge, QSize(65535, 65535)},
        {QStringLiteral("lossless WebP saying 9000x9000"), losslessWebpHeader(QSize(9000, 9000)), Verdict::tooLarge,
         QSize(9000, 9000)},
        {QStringLiteral("PPM saying 20000x20000"), pastTheBoundHeader(), Verdict::tooLarge, QSize(20000, 20000)},
        // Decoded whole, then scaled from a copy of 64 bits a pixel.
        {QStringLiteral("grey 16-bit PNG saying 11585x11585"), pngDeclaring(QSize(11585, 11585), false, 16, 0),
         Verdict::tooLarge, QSize(11585, 11585)},
        {QStringLiteral("interlaced RGBA PNG saying 11000x11000"), pngDeclaring(QSize(11000, 11000), true, 8, 6),
         Verdict::tooLarge, QSize(11000, 11000)},
        {QStringLiteral("WebP with alpha saying 10000x10000"), alphaWebpHeader(QSize(10000, 10000)), Verdict::tooLarge,
         QSize(10000, 10000)},
        // Its directory says 256x256; its PNG's own header tells.
        {QStringLiteral("ICO of 256x256 holding a PNG of 11000x11000"),
         icoHolding(pngDeclaring(QSize(11000, 11000), false)), Verdict::tooLarge, QSize(11000, 11000)},
        {QStringLiteral("GIF of 64x64 with a frame of 65535x65535"), gifWithFramePastItsScreen(QSize(65535, 65535)),
         Verdict::tooLarge, QSize(64, 64)},
        // Few bits a pixel, but scaled from 32: too large, not broken.
        {QStringLiteral("PBM saying 14000x14000"), QByteArray("P4\n14000 14000\n"), Verdict::tooLarge,
         QSize(14000, 14000)},
        {QStringLiteral("interlaced palette PNG saying 15000x15000"), pngDeclaring(QSize(15000, 15000), true, 8, 3),
         Verdict::tooLarge, QSize(15000, 15000)},
    };
    return cases;
}

// All of these must be accepted. Sampling 2 halves the coefficients of a colour picture:
// 11000x11000 needs 121 million x 1.5 x 2 bytes = 363 MB, where the refused 12000x12000 without it
// needs 864 MB. Ten scans are one for DC and three for each component. 66 scans of grey are one
// for DC and 65 for AC, so the first two of the 63 bands come twice.
QList<PictureCase> largePicturesUsersHave()
{
    return {
        {QStringLiteral("50 MP baseline JPEG"), FlatJpeg{QSize(8660, 5774)}.bytes(), Verdict::picture, QSize(8660, 5774)},
        {QStringLiteral("50 MP progressive JPEG"), FlatJpeg{QSize(8660, 5774), 3, 2, true, 10}.bytes(), Verdict::picture,
         QSize(8660, 5774)},
        {QStringLiteral("121 MP progressive JPEG"), FlatJpeg{QSize(11000, 11000), 3, 2, true, 10}.bytes(),
         Verdict::picture, QSize(11000, 11000)},
        {QStringLiteral("160 MP panorama JPEG"), FlatJpeg{QSize(40000, 4000)}.bytes(), Verdict::picture,
         QSize(40000, 4000)},
        {QStringLiteral("160 MP progressive panorama JPEG"), FlatJpeg{QSize(40000, 4000), 3, 2, true, 10}.bytes(),
         Verdict::picture, QSize(40000, 4000)},
        {QStringLiteral("8000x6000 interlaced PNG"), FlatPng{QSize(8000, 6000), true}.bytes(), Verdict::picture,
         QSize(8000, 6000)},
        // A scan for each coefficient, as a scan script writes them.
        {QStringLiteral("75 MP progressive JPEG of 66 scans"), FlatJpeg{QSize(10000, 7500), 1, 1, true, 66}.bytes(),
         Verdict::picture, QSize(10000, 7500)},
    };
}

// Each case should be read as a picture of the size given. The one with restart markers has 20 x
// 15 = 300 MCUs of 16x16 pixels, and an interval of 7 puts 42 markers between them.
QList<PictureCase> smallPicturesOfEveryKind()
{
    const QImage photo = noise(QSize(320, 240));
    QList<PictureCase> cases{
        {QStringLiteral("baseline JPEG"), encoded(photo, "JPEG"), Verdict::picture, photo.size()},
        {QStringLiteral("progressive JPEG"), progressiveJpeg(photo), Verdict::picture, photo.size()},
        {QStringLiteral("JPEG with restart markers"), FlatJpeg{QSize(320, 240), 3, 2, false, 0, 7}.bytes(),
         Verdict::picture, QSize(320, 240)},
        {QStringLiteral("CMYK JPEG"), FlatJpeg{QSize(320, 240), 4, 1}.bytes(), Verdict::picture, QSize(320, 240)},
        {QStringLiteral("grey JPEG of 300 scans"), FlatJpeg{QSize(320, 240), 1, 1, true, 300}.bytes(),
         Verdict::picture, QSize(320, 240)},
        {QStringLiteral("JPEG with a thumbnail"), jpegWithThumbnail(photo), Verdict::picture, photo.size()},
        {QStringLiteral("PNG"), encoded(photo, "PNG"), Verdict::picture, photo.size()},
        {QStringLiteral("16-bit PNG"), FlatPng{QSize(320, 240), false, 16}.bytes(), Verdict::picture, QSize(320, 240)},
        {QStringLiteral("interlaced PNG"), FlatPng{QSize(320, 240), true}.bytes(), Verdict::picture, QSize(320, 240)},
        {QStringLiteral("GIF"), flatGif(QSize(320, 240)), Verdict::picture, QSize(320, 240)},
        {QStringLiteral("BMP"), encoded(photo, "BMP"), Verdict::picture, photo.size()},
        {QStringLiteral("top-down BMP"), bmp(320, -240, bmpRowBytes(320) * 240), Verdict::picture, QSize(320, 240)},
        {QStringLiteral("TGA"), tga(QSize(320, 240)), Verdict::picture, QSize(320, 240)},
    };
    // Asked at run time, as the plugins present decide which of these can be encoded.
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    if (writable.contains("tiff"))
        cases.append({QStringLiteral("TIFF"), encoded(photo, "TIFF"), Verdict::picture, photo.size()});
    // Read by their own decoder, whose reader tells no size.
    if (writable.contains("icns"))
        cases.append({QStringLiteral("ICNS"), encoded(photo.scaled(256, 256), "ICNS"), Verdict::picture, QSize(256, 256)});
    if (writable.contains("webp")) {
        cases.append({QStringLiteral("WebP"), encoded(photo, "WEBP"), Verdict::picture, photo.size()});
        // Qt's WebP writer is lossless at quality 100.
        cases.append({QStringLiteral("lossless WebP"), encoded(photo, "WEBP", 100), Verdict::picture, photo.size()});
    }
    return cases;
}

namespace {

// Gives nothing when Qt cannot write the format, which add() below takes as a reason to leave the
// case out. A compression of -1 keeps the writer's own default.
QByteArray written(const QImage& image, const char* format, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0)
        writer.setCompression(compression);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray gzipped(const QByteArray& data)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, asked after the stream is set up so that the gzip wrapper is
    // counted. One deflate call with Z_FINISH can then end the stream, and the bytes left over are
    // cut off.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Colour bands with text over them: a picture whose pixels tell a wrong
// decode from a right one.
QImage bands(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    // Drawn at 32 bits and converted at the end, because QPainter cannot paint on an indexed
    // image. The bands must cover every pixel, since a new QImage starts uninitialized.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::white, Qt::black};
    // The extra pixel closes gaps left by rounding: at 32 wide the bands start at 0, 5, 10, 16, 21
    // and 26, and 5 pixels each would leave columns 15 and 31 bare.
    for (int i = 0; i < 6; ++i)
        painter.fillRect(QRect(i * size.width() / 6, 0, size.width() / 6 + 1, size.height()), colours[i]);
    painter.setPen(Qt::magenta);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("Ag 42"));
    painter.end();
    return image.convertToFormat(format);
}

} // namespace

// Lengthens the small list with palettes, other depths, alpha and further formats. The expected
// size is passed with each case because the icons are not 96x64.
QList<PictureCase> picturesOfEveryFormat()
{
    QList<PictureCase> cases = smallPicturesOfEveryKind();
    const QSize size(96, 64);
    const QImage colour = bands(size);
    const auto add = [&cases](const char* name, const QByteArray& bytes, QSize own) {
        if (!bytes.isEmpty())
            cases.append({QString::fromLatin1(name), bytes, Verdict::picture, own});
    };
    add("palette PNG", FlatPng{size, false, 8, 3}.bytes(), size);
    add("grey PNG", FlatPng{size, false, 8, 0}.bytes(), size);
    add("16-bit RGBA PNG", FlatPng{size, false, 16, 6}.bytes(), size);
    add("interlaced palette PNG", FlatPng{size, true, 8, 3}.bytes(), size);
    // Cutting the last byte drops the trailer, and mid(19) skips the header of 13 bytes and the
    // table of 6 but keeps the trailer, so the file below has two frames and one end.
    const QByteArray gif = flatGif(size);
    // The frame (from its descriptor on) once more before the trailer.
    add("animated GIF", gif.left(gif.size() - 1) + gif.mid(19), size);
    add("greyscale JPEG", written(bands(size, QImage::Format_Grayscale8), "jpeg"), size);
    add("LZW TIFF", written(colour, "tiff", 1), size);
    add("TIFF with alpha", written(bands(size, QImage::Format_ARGB32), "tiff"), size);
    add("1-bit BMP", written(bands(size, QImage::Format_Mono), "bmp"), size);
    add("8-bit BMP", written(bands(size, QImage::Format_Indexed8), "bmp"), size);
    add("32-bit BMP", written(bands(size, QImage::Format_ARGB32), "bmp"), size);
    add("ICO", written(bands(QSize(48, 48), QImage::Format_ARGB32), "ico"), QSize(48, 48));
    add("CUR", written(bands(QSize(32, 32), QImage::Format_ARGB32), "cur"), QSize(32, 32));
    add("PBM", written(bands(size, QImage::Format_Mono), "pbm"), size);
    add("PGM", written(bands(size, QImage::Format_Grayscale8), "pgm"), size);
    add("PPM", written(colour, "ppm"), size);
    add("XPM", written(bands(size, QImage::Format_Indexed8), "xpm"), size);
    add("XBM", written(bands(size, QImage::Format_Mono), "xbm"), size);
    add("WBMP", written(bands(size, QImage::Format_Mono), "wbmp"), size);
    add("WebP with alpha", written(bands(size, QImage::Format_ARGB32), "webp"), size);
    const QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='64'>"
                               "<rect width='96' height='64' fill='#3060a0'/>"
                               "<text x='4' y='20' font-family='DejaVu Sans' font-size='14' fill='white'>Ag</text>"
                               "<text x='4' y='40' font-family='serif' font-size='14' fill='yellow'>Bé</text>"
                               "<text x='4' y='60' font-family='Noto Sans CJK JP' font-size='14' fill='red'>漢字</text>"
                               "</svg>";
    add("SVG with text", drawing, size);
    add("SVGZ", gzipped(drawing), size);
    return cases;
}

// A TGA, plain or run-length coded, with a gradient: blue follows x and green follows y, both
// modulo 256, and red stays 0x80. In a run every pixel takes the colour of the first, so the two
// kinds do not give the same picture.
QByteArray tga(QSize size, bool runLength)
{
    QByteArray out;
    out.append(char(0)).append(char(0)).append(char(runLength ? 10 : 2)).append(QByteArray(5, 0));
    appendLittleEndian(out, 0, 2);
    appendLittleEndian(out, 0, 2);
    appendLittleEndian(out, quint32(size.width()), 2);
    appendLittleEndian(out, quint32(size.height()), 2);
    out.append(char(24)).append(char(0x20)); // top row first
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width();) {
            // A packet holds at most 128 pixels, and a run ends with its row. At 320 wide each row
            // is runs of 128, 128 and 64, with the packet bytes FF, FF and BF.
            const int run = runLength ? std::min(128, size.width() - x) : 1;
            if (runLength)
                out.append(char(0x80 | (run - 1)));
            out.append(char(x)).append(char(y)).append(char(0x80));
            x += run;
        }
    }
    // The footer: two 4-byte offsets of zero, for no extension and no developer area, then the
    // signature and its closing zero, 26 bytes in all.
    out.append(QByteArray(8, 0)).append("TRUEVISION-XFILE.").append(char(0));
    return out;
}

// Without a default case a compiler can warn when a verdict is added and not named here; a value
// outside the enum gives a question mark.
const char* verdictName(PictureReader::Verdict verdict)
{
    switch (verdict) {
    case PictureReader::Verdict::picture: return "picture";
    case PictureReader::Verdict::notPicture: return "not a picture";
    case PictureReader::Verdict::tooLarge: return "too large";
    case PictureReader::Verdict::tookTooLong: return "took too long";
    }
    return "?";
}

} // namespace cardora::test
