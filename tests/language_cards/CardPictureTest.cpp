#include "AsyncWait.h"
#include "EncodedImages.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "language_cards/CardPicture.h"
#include "language_cards/MediaCacheService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// An uncompressed TGA of version 2, rows from the top: the kind Qt's
// reader takes.
QByteArray tga(const QImage& image)
{
    QByteArray bytes(18, '\0');
    bytes[2] = 2; // true colour
    bytes[12] = char(image.width() & 0xFF);
    bytes[13] = char(image.width() >> 8);
    bytes[14] = char(image.height() & 0xFF);
    bytes[15] = char(image.height() >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20; // top-left origin
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            bytes.append(char(qBlue(pixel))).append(char(qGreen(pixel))).append(char(qRed(pixel)));
        }
    // The version 2 footer, without which Qt's reader takes none.
    bytes.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.", 17).append('\0');
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A card viewer built on a browser engine draws a picture by its bytes,
// whatever the name: JPEG, PNG, GIF, WebP, BMP and ICO are stored as they
// are. A TIFF, a drawing and the other kinds it cannot draw are stored as a
// PNG, written upright by the picture helper, under the same name.
class CardPictureTest : public QObject {
    Q_OBJECT
private slots:
    void aCardGetsAPictureItCanShow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asItIs");
        QTest::addColumn<QSize>("stored"); // the PNG's size, when written
        const QSize size(64, 48);
        const QImage picture = darkAboveLight(size);
        QTest::newRow("JPEG") << encoded(picture, "JPEG") << true << QSize();
        QTest::newRow("PNG") << encoded(picture, "PNG") << true << QSize();
        QTest::newRow("WebP") << encoded(picture, "WEBP") << true << QSize();
        QTest::newRow("BMP") << encoded(picture, "BMP") << true << QSize();
        QTest::newRow("ICO") << encoded(picture, "ICO") << true << QSize();
        QTest::newRow("TIFF") << encoded(picture, "TIFF") << false << size;
        QTest::newRow("TIFF turned by its tag") << darkAboveLightTurnedTiff(size) << false << size;
        QTest::newRow("SVG") << darkAboveLightDrawing(size) << false << size;
        QTest::newRow("TGA") << tga(picture) << false << size;
        QTest::newRow("PPM") << encoded(picture, "PPM") << false << size;
        QTest::newRow("XPM") << encoded(picture, "XPM") << false << size;
        QTest::newRow("XBM") << encoded(picture.convertToFormat(QImage::Format_Mono), "XBM") << false << size;
        QTest::newRow("WBMP") << encoded(picture.convertToFormat(QImage::Format_Mono), "WBMP") << false << size;
        // Drawn within the pixels a card's picture has, its aspect kept.
        QTest::newRow("a drawing of 48 megapixels") << darkAboveLightDrawing(QSize(8000, 6000)) << false << QSize(4000, 3000);
    }
    void aCardGetsAPictureItCanShow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asItIs);
        QFETCH(QSize, stored);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(CardPicture::needsWriting(bytes), !asItIs);
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        QCOMPARE(await(cache.cacheImage(bytes, QStringLiteral("Brot"), QStringLiteral("de")), waitLimitMs),
                 QStringLiteral("de_Brot_image.jpg"));
        const QByteArray kept = readFile(cache.filePath(QStringLiteral("de_Brot_image.jpg")));
        if (asItIs) {
            QCOMPARE(kept, bytes);
            return;
        }
        QVERIFY(kept.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage shown = QImage::fromData(kept, "PNG");
        QCOMPARE(shown.size(), stored);
        QCOMPARE(qGray(shown.pixel(stored.width() / 2, stored.height() / 4)), 0);
        QCOMPARE(qGray(shown.pixel(stored.width() / 2, stored.height() * 3 / 4)), 255);
    }

    // The same picture saved twice keeps one file: its name is decided by
    // the bytes stored, not the ones dropped.
    void aWrittenPictureSavedAgainKeepsItsName()
    {
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        const QByteArray tiff = encoded(darkAboveLight(QSize(32, 32)), "TIFF");
        const QString name = await(cache.cacheImage(tiff, QStringLiteral("Brot"), QStringLiteral("de")), waitLimitMs);
        QCOMPARE(await(cache.cacheImage(tiff, QStringLiteral("Brot"), QStringLiteral("de")), waitLimitMs), name);
    }
};

CARDORA_TEST(CardPictureTest)
#include "CardPictureTest.moc"
