#include "AsyncWait.h"
#include "FakeTextRecognizer.h"
#include "PictureCases.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "capture/VisionOCRService.h"
#include "capture/VisionOCRServiceError.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

// A diagram dropped for occlusion is read from a copy of at most 12
// megapixels: a header that declares more work than that read may cost is
// refused with the same verdict as everywhere, and never reaches the
// recognizer.
class HostilePictureRecognitionTest : public QObject {
    Q_OBJECT
private slots:
    void hostileHeadersNeverReachTheRecognizer_data() { addHostilePictureRows(); }
    void hostileHeadersNeverReachTheRecognizer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureReader::Verdict, verdict);
        QFETCH(QSize, size);
        FakeTextRecognizer recognizer;
        VisionOCRService service(recognizer);
        const VisionOCRServiceError error = awaitError<VisionOCRServiceError>(service.detectTextRegions(bytes), test::waitLimitMs);
        if (verdict == PictureReader::Verdict::tooLarge) {
            QCOMPARE(error.kind(), VisionOCRServiceError::Kind::ImageTooLarge);
            QCOMPARE(error.description(), PictureReader::tooLargeText(size));
        } else
            QCOMPARE(error.kind(), VisionOCRServiceError::Kind::InvalidImage);
        QVERIFY(!recognizer.lastImageSize.isValid());
    }
};

CARDORA_TEST(HostilePictureRecognitionTest)
#include "HostilePictureRecognitionTest.moc"
