#include "PictureCases.h"
#include "TestRegistry.h"

#include "language_cards/ImageOcclusionError.h"
#include "language_cards/ImageOcclusionService.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

// The picture an occlusion's masks are sized to: a header that declares more
// work than its check may cost is too large or no picture, as everywhere.
class HostilePictureOcclusionTest : public QObject {
    Q_OBJECT
private slots:
    void hostileHeadersHaveNoSizeForMasks_data() { addHostilePictureRows(); }
    void hostileHeadersHaveNoSizeForMasks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureReader::Verdict, verdict);
        QFETCH(QSize, size);
        if (verdict != PictureReader::Verdict::tooLarge) {
            QCOMPARE(ImageOcclusionService::rasterImageSize(bytes), std::nullopt);
            return;
        }
        try {
            (void)ImageOcclusionService::rasterImageSize(bytes);
            QFAIL("measured");
        } catch (const ImageOcclusionError& error) {
            QCOMPARE(error.kind(), ImageOcclusionError::Kind::ImageTooLarge);
            QCOMPARE(error.description(), PictureReader::tooLargeText(size));
        }
    }
};

CARDORA_TEST(HostilePictureOcclusionTest)
#include "HostilePictureOcclusionTest.moc"
