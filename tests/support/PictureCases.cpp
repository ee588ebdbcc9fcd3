#include "PictureCases.h"

#include "EncodedImages.h"
#include "FlatJpeg.h"
#include "FlatPng.h"

#include <QImageWriter>

namespace cardora::test {

namespace {

using Verdict = PictureReader::Verdict;

void appendLittleEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A BMP of 24-bit rows as stored, with as many bytes of rows as given.
QByteArray bmp(int width, int height, qsizetype rowBytesPresent)
{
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
    return qsizetype((qint64(width) * 24 + 31) / 32 * 4);
}

// A WebP of the lossless kind whose header says this size, and a few bytes.
QByteArray losslessWebpHeader(QSize size)
{
    QByteArray body("WEBPVP8L", 8);
    appendLittleEndian(body, 5 + 16, 4);
    body.append(char(0x2F));
    appendLittleEndian(body, quint32(size.width() - 1) | (quint32(size.height() - 1) << 14), 4);
    body.append(QByteArray(16, '\0'));
    QByteArray out("RIFF", 4);
    appendLittleEndian(out, quint32(body.size()), 4);
    return out + body;
}

} // namespace

QList<PictureCase> hostilePictures()
{
    const QByteArray smallProgressiveGrey = FlatJpeg{QSize(16, 16), 1, 1, true}.bytes();
    const QByteArray smallProgressiveColour = FlatJpeg{QSize(16, 16), 3, 1, true}.bytes();
    const QByteArray smallBaseline = FlatJpeg{QSize(16, 16), 3, 2}.bytes();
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
    };
    return cases;
}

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
    };
}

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
    };
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    if (writable.contains("tiff"))
        cases.append({QStringLiteral("TIFF"), encoded(photo, "TIFF"), Verdict::picture, photo.size()});
    if (writable.contains("webp")) {
        cases.append({QStringLiteral("WebP"), encoded(photo, "WEBP"), Verdict::picture, photo.size()});
        cases.append({QStringLiteral("lossless WebP"), encoded(photo, "WEBP", 100), Verdict::picture, photo.size()});
    }
    return cases;
}

const char* verdictName(PictureReader::Verdict verdict)
{
    switch (verdict) {
    case PictureReader::Verdict::picture: return "picture";
    case PictureReader::Verdict::notPicture: return "not a picture";
    case PictureReader::Verdict::tooLarge: return "too large";
    }
    return "?";
}

} // namespace cardora::test
