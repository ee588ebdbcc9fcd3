#include "TestRegistry.h"

#include "EncodedImages.h"
#include "ExifJpeg.h"
#include "PictureCases.h"
#include "PictureHelperProcesses.h"

#include "base/PictureHeader.h"
#include "base/PictureOrientation.h"
#include "base/PictureReader.h"
#include "platform/IsolatedPictureReader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTest>

#include <array>
#include <cstring>
#include <memory>

using namespace cardora;
using namespace cardora::test;

namespace {

const QSize storedSize(320, 240);

// Where each stored quadrant (top left, top right, bottom left, bottom
// right) shows once the picture is upright, for each Exif orientation.
using Landing = std::array<Quadrant, 4>;
constexpr Quadrant TL = Quadrant::topLeft, TR = Quadrant::topRight, BL = Quadrant::bottomLeft, BR = Quadrant::bottomRight;
const std::array<Landing, 8> landings{{
    {TL, TR, BL, BR}, // 1 as stored
    {TR, TL, BR, BL}, // 2 mirrored
    {BR, BL, TR, TL}, // 3 half a turn
    {BL, BR, TL, TR}, // 4 upside down
    {TL, BL, TR, BR}, // 5 across the falling diagonal
    {TR, BR, TL, BL}, // 6 a quarter clockwise
    {BR, TR, BL, TL}, // 7 across the rising diagonal
    {BL, TL, BR, TR}, // 8 a quarter back
}};

QString quadrantName(std::optional<Quadrant> quadrant)
{
    if (!quadrant)
        return QStringLiteral("no quadrant's colour");
    switch (*quadrant) {
    case Quadrant::topLeft: return QStringLiteral("top left");
    case Quadrant::topRight: return QStringLiteral("top right");
    case Quadrant::bottomLeft: return QStringLiteral("bottom left");
    case Quadrant::bottomRight: return QStringLiteral("bottom right");
    }
    return {};
}

QByteArray photo()
{
    return encoded(fourQuadrants(storedSize), "JPEG", 95);
}

QByteArray withExif(const ExifSegment& exif)
{
    return withHeaderSegments(photo(), {exif.bytes()});
}

QByteArray tiffWithTag(QImageIOHandler::Transformations transformation)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setTransformation(transformation);
    writer.write(fourQuadrants(storedSize));
    return bytes;
}

// An entry an orientation reader must pass over.
ExifEntry width()
{
    return ExifEntry{0x0100, 4, 1, quint32(storedSize.width())};
}

} // namespace

// A photo is shown as its camera was held, by the one reading of its
// orientation that both its size and its pixels follow: a JPEG's is that of
// a browser engine showing the same bytes on a card (the Exif segments
// before the first scan, the first directory's SHORT orientation), a TIFF's
// its tag. A layout that reading does not take is a picture as stored,
// never "not a picture", on every road, in the helper and in this process.
class PhotoOrientationTest : public QObject {
    Q_OBJECT
private slots:
    void everyRoadShowsThePhotoAsItsOrientationSays_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("applied"); // the Exif orientation the picture must show by

        for (int value = 1; value <= 8; ++value)
            QTest::addRow("Exif %d", value) << withExif(ExifSegment::orientation(value)) << value;
        for (int value : {2, 6, 7})
            QTest::addRow("Exif %d, big-endian", value) << withExif(ExifSegment::orientation(value, true)) << value;

        // Phones: JFIF, the XMP extension, then the Exif.
        const QByteArray exif6 = ExifSegment::orientation(6).bytes();
        QTest::newRow("JFIF, XMP extension, Exif 6")
            << withHeaderSegments(photo(), {xmpExtensionSegment(), exif6}) << 6;
        QTest::newRow("JFIF, XMP, XMP extension, Exif 8")
            << withHeaderSegments(photo(), {xmpSegment(), xmpExtensionSegment(), ExifSegment::orientation(8).bytes()})
            << 8;
        QTest::newRow("XMP, then Exif 6") << withHeaderSegments(photo(), {xmpSegment(), exif6}) << 6;

        // Which entry counts: the first of tag, type and count right.
        ExifSegment wrongTypeFirst = ExifSegment::orientation(6);
        wrongTypeFirst.first.prepend(ExifEntry{0x0112, 4, 1, 3});
        wrongTypeFirst.first.prepend(width());
        QTest::newRow("a LONG orientation before the SHORT 6") << withExif(wrongTypeFirst) << 6;
        ExifSegment countTwo;
        countTwo.first = {ExifEntry{0x0112, 3, 2, 6}};
        QTest::newRow("orientation 6 of count 2") << withExif(countTwo) << 1;
        ExifSegment countTwoFirst = ExifSegment::orientation(8);
        countTwoFirst.first.prepend(ExifEntry{0x0112, 3, 2, 3});
        QTest::newRow("one of count 2 before an 8 of count 1") << withExif(countTwoFirst) << 8;
        ExifSegment thumbnailOnly;
        thumbnailOnly.first = {width()};
        thumbnailOnly.second = {ExifEntry{0x0112, 3, 1, 6}};
        QTest::newRow("6 only in the second directory") << withExif(thumbnailOnly) << 1;
        for (int value : {0, 9, 0xFFFF})
            QTest::addRow("Exif %d", value) << withExif(ExifSegment::orientation(value)) << 1;

        // Which segment counts: an Exif whose TIFF header holds.
        ExifSegment bigTiff = ExifSegment::orientation(6);
        bigTiff.magic = 43;
        QTest::newRow("TIFF magic 43") << withExif(bigTiff) << 1;
        ExifSegment fillByte = ExifSegment::orientation(6);
        fillByte.signature = QByteArray("Exif\0\1", 6);
        QTest::newRow("Exif\\0 and a fill byte of 1") << withExif(fillByte) << 6;
        ExifSegment noZero = ExifSegment::orientation(6);
        noZero.signature = QByteArray("Exif\1\0", 6);
        QTest::newRow("Exif without its zero") << withExif(noZero) << 1;
        ExifSegment saysNothing;
        saysNothing.first = {width()};
        QTest::newRow("an Exif without orientation, then Exif 6")
            << withHeaderSegments(photo(), {saysNothing.bytes(), exif6}) << 6;
        QTest::newRow("Exif 9, then Exif 6")
            << withHeaderSegments(photo(), {ExifSegment::orientation(9).bytes(), exif6}) << 1;
        QTest::newRow("Exif 3, then Exif 6")
            << withHeaderSegments(photo(), {ExifSegment::orientation(3).bytes(), exif6}) << 3;

        // Only what comes before the first scan.
        const QByteArray progressive = progressiveJpeg(fourQuadrants(storedSize));
        QTest::newRow("Exif 6 between progressive scans") << withSegmentBeforeScan(progressive, 1, exif6) << 1;
        QTest::newRow("Exif 3 before the scans, 6 between them")
            << withSegmentBeforeScan(withHeaderSegments(progressive, {ExifSegment::orientation(3).bytes()}), 1, exif6)
            << 3;
        QTest::newRow("progressive, Exif 5 before the scans")
            << withHeaderSegments(progressive, {ExifSegment::orientation(5).bytes()}) << 5;

        // A TIFF's own tag.
        QTest::newRow("TIFF turned a quarter by its tag") << tiffWithTag(QImageIOHandler::TransformationRotate90) << 6;
        QTest::newRow("TIFF mirrored by its tag") << tiffWithTag(QImageIOHandler::TransformationMirror) << 2;
        QTest::newRow("TIFF across the rising diagonal by its tag")
            << tiffWithTag(QImageIOHandler::TransformationMirrorAndRotate90) << 7;
    }
    void everyRoadShowsThePhotoAsItsOrientationSays()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, applied);
        const QSize upright = applied >= 5 ? storedSize.transposed() : storedSize;
        const Landing& landing = landings[size_t(applied - 1)];

        // The helper's answer is bounded by the size cardora reads itself.
        const PictureHeader header = PictureHeader::readWithDecoder(bytes);
        QCOMPARE(header.size, upright);
        if (header.walked)
            QCOMPARE(PictureReader::sizeOf(bytes), upright);

        struct Road {
            const char* name;
            PictureReader::Result result;
            QSize copy; // invalid: any size within the road's pixels
        };
        const IsolatedPictureReader::Limits limits = loadedMachineLimits();
        const QSize eighth((upright.width() + 7) / 8, (upright.height() + 7) / 8);
        const QSize fitted = upright.scaled(QSize(120, 120), Qt::KeepAspectRatio);
        const QList<Road> roads{
            {"check", PictureReader::check(bytes), eighth},
            {"fit", PictureReader::read(bytes, QSize(120, 120)), fitted},
            {"within", PictureReader::readWithin(bytes, 20'000), QSize()},
            {"whole", PictureReader::read(bytes), upright},
            {"helper's check", IsolatedPictureReader::check(bytes, limits), eighth},
            {"helper's fit", IsolatedPictureReader::read(bytes, QSize(120, 120), limits), fitted},
            {"helper's within", IsolatedPictureReader::readWithin(bytes, 20'000, limits), QSize()},
            {"helper's whole", IsolatedPictureReader::read(bytes, QSize(), limits), upright},
        };
        for (const Road& road : roads) {
            QVERIFY2(road.result.verdict == PictureReader::Verdict::picture,
                     qPrintable(QStringLiteral("%1: %2").arg(road.name, verdictName(road.result.verdict))));
            QCOMPARE(road.result.size, upright);
            const QImage& image = road.result.image;
            if (road.copy.isValid()) {
                QCOMPARE(image.size(), road.copy);
            } else {
                QVERIFY(qint64(image.width()) * image.height() <= 20'000);
                QCOMPARE(image.width() > image.height(), upright.width() > upright.height());
            }
            for (Quadrant stored : {TL, TR, BL, BR}) {
                const Quadrant where = landing[size_t(stored)];
                const std::optional<Quadrant> shown = quadrantShownAt(image, where);
                QVERIFY2(shown == stored, qPrintable(QStringLiteral("%1 at %2x%3: the %4 quadrant shows %5, not the %6")
                                                         .arg(road.name)
                                                         .arg(image.width())
                                                         .arg(image.height())
                                                         .arg(quadrantName(where), quadrantName(shown),
                                                              quadrantName(stored))));
            }
        }
        // Written again for a paste, upright too.
        const QImage again = QImage::fromData(IsolatedPictureReader::encode(bytes, {"png"}, limits));
        QCOMPARE(again.size(), upright);
        QCOMPARE(quadrantShownAt(again, landing[0]), std::optional(TL));
    }

    // An Exif segment cut short anywhere is read within its own bytes: it
    // says its orientation only when the entry is whole, and nothing else.
    void aSegmentCutAnywhereIsReadWithinItself_data()
    {
        QTest::addColumn<QByteArray>("segment");
        ExifSegment twoDirectories;
        twoDirectories.first = {width(), ExifEntry{0x0112, 4, 1, 3}, ExifEntry{0x0112, 3, 1, 6}};
        twoDirectories.second = {ExifEntry{0x0112, 3, 1, 8}};
        for (bool bigEndian : {false, true}) {
            twoDirectories.bigEndian = bigEndian;
            QTest::newRow(bigEndian ? "big-endian" : "little-endian") << twoDirectories.bytes().mid(4);
        }
    }
    void aSegmentCutAnywhereIsReadWithinItself()
    {
        QFETCH(QByteArray, segment);
        QCOMPARE(PictureOrientation::exifValue(segment), std::optional(6));
        // Where the SHORT entry ends: the signature, the TIFF header, the
        // count and three entries.
        const qsizetype whole = 6 + 8 + 2 + 3 * 12;
        for (qsizetype length = 0; length < segment.size(); ++length) {
            // Its own allocation, so that a read past it is seen.
            const std::unique_ptr<char[]> cut(new char[size_t(std::max<qsizetype>(length, 1))]);
            std::memcpy(cut.get(), segment.constData(), size_t(length));
            const std::optional<int> value = PictureOrientation::exifValue(QByteArrayView(cut.get(), length));
            QCOMPARE(value, length >= whole ? std::optional(6) : std::nullopt);
        }
    }
};

CARDORA_TEST(PhotoOrientationTest)
#include "PhotoOrientationTest.moc"
