#include "TestRegistry.h"

#include "EncodedImages.h"
#include "FlatJpeg.h"
#include "PictureCases.h"

#include "base/PictureHeader.h"
#include "base/PictureReader.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Read whole (not scaled while reading), these need more than a decode may
// take, though the scaled roads read them or refuse them otherwise.
const QStringList tooLargeWhole{QStringLiteral("PNG saying 16000x15625"), QStringLiteral("121 MP progressive JPEG"),
                                QStringLiteral("160 MP progressive panorama JPEG")};

void addRows(const QList<PictureCase>& cases)
{
    for (const PictureCase& picture : cases)
        QTest::newRow(qPrintable(picture.name))
            << picture.bytes << picture.verdict << picture.size << picture.decoded
            << (tooLargeWhole.contains(picture.name) ? PictureReader::Verdict::tooLarge : picture.verdict);
}

constexpr int previewSide = 1600;
constexpr qint64 recognitionPixels = 12'000'000;
} // namespace

// A file gets one verdict on every road (the check of a download or a
// stored picture, the preview, the copy text recognition reads, a whole
// decode), and a header that declares more than a decode may cost is
// refused from the header alone, before anything is decoded.
class PictureReaderTest : public QObject {
    Q_OBJECT
private:
    void columns()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PictureReader::Verdict>("verdict");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<PictureReader::Verdict>("whole");
    }

    static void compareVerdict(const PictureReader::Result& result, PictureReader::Verdict verdict, const char* road)
    {
        QVERIFY2(result.verdict == verdict,
                 qPrintable(QStringLiteral("%1: %2, not %3").arg(road, verdictName(result.verdict), verdictName(verdict))));
    }

    void everyRoad()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureReader::Verdict, verdict);
        QFETCH(QSize, size);
        QFETCH(bool, decoded);
        QFETCH(PictureReader::Verdict, whole);

        // Our own walk knows the formats it reads; of others the decoder
        // tells, which only the picture helper asks, and a reader that tells
        // no size (ICNS) has its picture decoded to learn it.
        const PictureHeader header = PictureHeader::readWithDecoder(bytes);
        const PictureHeader walked = PictureHeader::read(bytes);
        QCOMPARE(walked.size, walked.walked ? size : QSize());
        if (walked.walked || header.size.isValid()) {
            QCOMPARE(header.size, size);
            QCOMPARE(PictureReader::verdictOf(header),
                     decoded || verdict == PictureReader::Verdict::picture ? PictureReader::Verdict::picture : verdict);
        }

        const PictureReader::Result check = PictureReader::check(bytes);
        compareVerdict(check, verdict, "check");
        QCOMPARE(check.size, size);
        const PictureReader::Result preview = PictureReader::read(bytes, QSize(previewSide, previewSide));
        compareVerdict(preview, verdict, "preview");
        const PictureReader::Result recognition = PictureReader::readWithin(bytes, recognitionPixels);
        compareVerdict(recognition, verdict, "recognition copy");
        // A whole decode also needs the whole bitmap within the decoder's
        // memory; past that it is too large for that road alone.
        const PictureReader::Result wholeRead = PictureReader::read(bytes);
        compareVerdict(wholeRead, whole, "whole");
        if (verdict != PictureReader::Verdict::picture) {
            QVERIFY(check.image.isNull() && preview.image.isNull() && recognition.image.isNull());
            return;
        }
        QCOMPARE(check.image.size(), QSize((size.width() + 7) / 8, (size.height() + 7) / 8));
        QVERIFY(preview.image.width() <= previewSide && preview.image.height() <= previewSide);
        QVERIFY(qMax(preview.image.width(), preview.image.height()) >= qMin(previewSide, qMax(size.width(), size.height())) - 1);
        QVERIFY(qint64(recognition.image.width()) * recognition.image.height() <= recognitionPixels);
        QVERIFY(qint64(recognition.image.width()) * recognition.image.height()
                >= qMin<qint64>(recognitionPixels, qint64(size.width()) * size.height()) * 9 / 10);

        if (whole == PictureReader::Verdict::picture)
            QCOMPARE(wholeRead.image.size(), size);
    }

private slots:
    void hostileHeadersAreRefusedOnEveryRoad_data()
    {
        columns();
        addRows(hostilePictures());
    }
    void hostileHeadersAreRefusedOnEveryRoad() { everyRoad(); }

    void largePicturesAreReadOnEveryRoad_data()
    {
        columns();
        addRows(largePicturesUsersHave());
    }
    void largePicturesAreReadOnEveryRoad() { everyRoad(); }

    void smallPicturesOfEveryKindAreRead_data()
    {
        columns();
        addRows(smallPicturesOfEveryKind());
    }
    void smallPicturesOfEveryKindAreRead() { everyRoad(); }

    // A format with no signature is named as its installed reader names
    // it, and only then: a plain TGA is no icon, and an icon or cursor
    // stays one.
    void formatsWithoutASignatureAreTheirReaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isTga");
        QTest::newRow("TGA") << tga(QSize(300, 200)) << true;
        QTest::newRow("run-length TGA") << tga(QSize(300, 200), true) << true;
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        QTest::newRow("icon") << encoded(icon, "ICO") << false;
        QTest::newRow("cursor") << encoded(icon, "CUR") << false;
    }
    void formatsWithoutASignatureAreTheirReaders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isTga);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format = PictureHeader::read(bytes).format;
        if (!isTga) {
            QVERIFY(!format.isEmpty());
            QVERIFY(format != "tga");
            return;
        }
        const bool installedReads = QImageReader(&buffer, "tga").canRead();
        QCOMPARE(format, installedReads ? QByteArray("tga") : QByteArray());
        if (installedReads)
            QCOMPARE(PictureReader::check(bytes).verdict, PictureReader::Verdict::picture);
    }

    // The limits hold at their edge: the largest progressive JPEG whose
    // coefficients fit is read, one row of blocks more is too large; so is
    // one scan more than the blocks all scans may visit.
    void theLimitsHoldAtTheirEdge()
    {
        PictureLimits limits;
        const QByteArray grey = FlatJpeg{QSize(4000, 4000), 1, 1, true}.bytes();
        const PictureHeader header = PictureHeader::read(grey);
        limits.decoderBytes = header.decoderBytes;
        QCOMPARE(PictureReader::check(grey, limits).verdict, PictureReader::Verdict::picture);
        const QByteArray taller = FlatJpeg{QSize(4000, 4008), 1, 1, true}.bytes();
        QCOMPARE(PictureReader::check(taller, limits).verdict, PictureReader::Verdict::tooLarge);
        QCOMPARE(PictureReader::check(taller, limits).size, QSize(4000, 4008));

        limits = PictureLimits();
        const QByteArray scans = FlatJpeg{QSize(2000, 2000), 1, 1, true, 40}.bytes();
        limits.jpegBlockVisits = PictureHeader::read(scans).blockVisits;
        QCOMPARE(PictureHeader::read(scans).scans, 40);
        QCOMPARE(PictureReader::check(scans, limits).verdict, PictureReader::Verdict::picture);
        const QByteArray oneMore = FlatJpeg{QSize(2000, 2000), 1, 1, true, 41}.bytes();
        QCOMPARE(PictureReader::check(oneMore, limits).verdict, PictureReader::Verdict::tooLarge);
    }
};

CARDORA_TEST(PictureReaderTest)
#include "PictureReaderTest.moc"
