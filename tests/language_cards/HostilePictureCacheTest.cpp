#include "AsyncWait.h"
#include "PictureCases.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "language_cards/MediaCacheError.h"
#include "language_cards/MediaCacheService.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

// A card's picture is checked before it is stored: a header that declares
// more work than its check may cost is refused with the same verdict as
// everywhere, and nothing is written.
class HostilePictureCacheTest : public QObject {
    Q_OBJECT
private slots:
    void hostileHeadersAreNeverStored_data() { addHostilePictureRows(); }
    void hostileHeadersAreNeverStored()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureReader::Verdict, verdict);
        QFETCH(QSize, size);
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        const MediaCacheError error = awaitError<MediaCacheError>(cache.cacheImage(bytes, "Haus", "de"), test::waitLimitMs);
        QCOMPARE(error.description(), verdict == PictureReader::Verdict::tooLarge
                                          ? PictureReader::tooLargeText(size)
                                          : QStringLiteral("Downloaded data is not a valid image"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

CARDORA_TEST(HostilePictureCacheTest)
#include "HostilePictureCacheTest.moc"
