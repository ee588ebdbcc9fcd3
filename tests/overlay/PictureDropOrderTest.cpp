#include "EncodedImages.h"
#include "LogCapture.h"
#include "OverlayFixture.h"
#include "PictureCases.h"
#include "PictureHelperProcesses.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "overlay/ImageDropZoneView.h"
#include "overlay/OverlayViewModel.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace cardora {

namespace {
QByteArray slowDrawing()
{
    for (const test::PictureCase& picture : test::picturesOnlyTheHelperBounds())
        if (picture.name.startsWith(QLatin1String("SVG of")))
            return picture.bytes;
    return {};
}

} // namespace

// Pictures dropped one after another on the editor: the newest is the one
// wanted, so it never waits behind an earlier one that is still being read.
class PictureDropOrderTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;

    QUrl file(const QString& name, const QByteArray& bytes)
    {
        QFile out(m_folder.filePath(name));
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }

private slots:
    // The drawing that takes the helper its whole CPU time is dropped,
    // then a small photo: the drawing's read is ended at once and nobody is
    // shown a verdict for it; the photo is the card's picture.
    void aNewDropEndsTheReadOfTheOneBefore()
    {
        test::OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        test::LogCapture log;
        QMimeData slow;
        slow.setUrls({file(QStringLiteral("slow.svg"), slowDrawing())});
        QVERIFY(zone.handleImageDrop(&slow));
        qint64 drawing = 0;
        QTRY_VERIFY_WITH_TIMEOUT((drawing = test::pictureHelperAtWork()) != 0, test::waitLimitMs);

        const QByteArray photo = test::encoded(test::noise(QSize(64, 48)), "PNG");
        QMimeData small;
        small.setUrls({file(QStringLiteral("small.png"), photo)});
        QVERIFY(zone.handleImageDrop(&small));
        // The drawing's helper is ended by the drop, long before its own
        // processor limit would end it (however late a loaded machine
        // lets it go).
        double spent = 0;
        const auto drawingGone = [&] {
            const std::optional<double> seconds = test::pictureHelperSeconds(drawing);
            spent = seconds.value_or(spent);
            return !seconds;
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawingGone(), test::waitLimitMs);
        QVERIFY2(spent < PictureHelperLimits().cpuSeconds / 2.0, qPrintable(QString::number(spent)));
        QTRY_VERIFY2_WITH_TIMEOUT(log.contains(QStringLiteral("✅ Loaded local image")), qPrintable(log.lines().join('\n')),
                                  test::waitLimitMs);
        // Had the photo waited behind the drawing, the drawing's verdict
        // would have come first.
        QVERIFY2(!log.contains(QStringLiteral("File is not a valid image")) && !log.contains(QStringLiteral("too long")),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(!test::aPictureHelperIsAtWork());
        QCOMPARE(vm.selectedImageData(), std::optional<QByteArray>(photo));
    }
};

CARDORA_TEST(PictureDropOrderTest)

} // namespace cardora

#include "PictureDropOrderTest.moc"
