/*
 * Drops each prepared picture on an ImageDropZoneView by two roads, as a link answered by a local
 * stub server and as a file in a temporary folder, and checks that the view model ends with no
 * selected image. Both tests draw on the same rows of bytes, verdict and declared size, so a link
 * and a file are held to the same judgement for the same bytes. The verdict picks the log line to
 * expect. The log capture starts before the drop, so nothing the drop logs is missed.
 */
#include "LogCapture.h"
#include "OverlayFixture.h"
#include "PictureCases.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "overlay/ImageDropZoneView.h"
#include "overlay/OverlayViewModel.h"

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace cardora {

namespace {
QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2 pixels").arg(size.width()).arg(size.height());
}
} // namespace

// A picture dropped on the editor, as a web link or as a file, whose header
// declares more work than its check may cost: refused as too large or as no
// picture, as on every other road, and the editor keeps the picture it had.
class HostilePictureDropTest : public QObject {
    Q_OBJECT
private slots:
    void droppedLinks_data() { test::addHostilePictureRows(); }
    void droppedLinks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureReader::Verdict, verdict);
        QFETCH(QSize, size);
        test::OverlayFixture f;
        test::StubHttpServer server;
        server.route("GET", QStringLiteral("/picture"), test::StubResponse::text(bytes, 200, "image/jpeg"));
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        test::LogCapture log;
        QMimeData mime;
        mime.setUrls({server.url(QStringLiteral("/picture"))});
        // The drop itself is accepted even though its picture is refused later, so the refusal has
        // to be read from the log and the view model.
        QVERIFY(zone.handleImageDrop(&mime));
        QTRY_VERIFY_WITH_TIMEOUT(!zone.isLoading(), test::waitLimitMs);
        // Only tooLarge reports the declared size: QSize(30000, 20000) would end the line in
        // "30000x20000 pixels". Any other verdict expects the fixed text and leaves size unused.
        const QString logged = verdict == PictureReader::Verdict::tooLarge
                                   ? QStringLiteral("❌ Downloaded image too large to read: ") + sizeText(size)
                                   : QStringLiteral("❌ Downloaded data is not a valid image");
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        QVERIFY(!vm.selectedImageData());
    }

    void droppedFiles_data() { test::addHostilePictureRows(); }
    void droppedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureReader::Verdict, verdict);
        QFETCH(QSize, size);
        test::OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("picture")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes; without it the drop could read a short or empty
        // file.
        file.close();
        test::LogCapture log;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file.fileName())});
        QVERIFY(zone.handleImageDrop(&mime));
        const QString logged = verdict == PictureReader::Verdict::tooLarge
                                   ? QStringLiteral("❌ Image file too large to read: ") + sizeText(size)
                                   : QStringLiteral("❌ File is not a valid image");
        // The log line shows that the file has been judged. Checking for a selected image before
        // it appears would pass merely because nothing had been read yet.
        QTRY_VERIFY2_WITH_TIMEOUT(log.contains(logged), qPrintable(log.lines().join('\n')), test::waitLimitMs);
        QVERIFY(!vm.selectedImageData());
    }
};

CARDORA_TEST(HostilePictureDropTest)

} // namespace cardora

#include "HostilePictureDropTest.moc"
