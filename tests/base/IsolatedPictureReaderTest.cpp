#include "TestRegistry.h"

#include "EncodedImages.h"
#include "FlatJpeg.h"
#include "FlatPng.h"
#include "PictureCases.h"
#include "PictureHelperProcesses.h"
#include "Sanitized.h"
#include "WaitLimit.h"

#include "platform/IsolatedPictureReader.h"
#include "platform/Pasteboard.h"

#include <QDir>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <future>
#include <thread>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {
constexpr int previewSide = 1600;
constexpr qint64 recognitionPixels = 12'000'000;

QByteArray drawingOfNestedUses()
{
    for (const PictureCase& picture : picturesOnlyTheHelperBounds())
        if (picture.name.startsWith(QLatin1String("SVG of")))
            return picture.bytes;
    return {};
}

// The CPU seconds of each helper this process has running now (one or two
// may wait, started ahead for the next picture).
QList<double> runningHelpers()
{
    return pictureHelpersOf(QCoreApplication::applicationPid());
}
// What the app does at its quit: reads at work and helpers being started
// ahead, every one stopped, then the process ends, static objects and all.
int quitWhileReading(const QStringList&)
{
    const QByteArray photo = encoded(noise(QSize(64, 48)), "PNG");
    // The first read sets helpers to be started ahead, on their own thread.
    if (IsolatedPictureReader::check(photo).verdict != PictureReader::Verdict::picture)
        return 3;
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([photo] { IsolatedPictureReader::read(photo, QSize(32, 32)); });
    IsolatedPictureReader::stopAll();
    // Readers the quit left behind go on as the process ends.
    for (std::thread& reader : readers)
        reader.detach();
    return 0;
}

} // namespace

CARDORA_TEST_CHILD(quitWhileReading, quitWhileReading)

// Pictures from outside are decoded in the picture helper: every kind of
// file gets its verdict through it, the header's refusals come at once, and
// whatever passes the header is bounded by the helper's hard limits.
class IsolatedPictureReaderTest : public QObject {
    Q_OBJECT
private:
    // The rows a limit is to end get a tighter one, so that a drawing's
    // minutes of work end in seconds: it took too long.
    static void addRows(const QList<PictureCase>& cases)
    {
        for (const PictureCase& picture : cases) {
            const bool ended = picture.verdict != PictureReader::Verdict::picture && picture.name.startsWith("SVG");
            QTest::newRow(qPrintable(picture.name))
                << picture.bytes << (ended ? PictureReader::Verdict::tookTooLong : picture.verdict) << picture.size
                << (ended ? 4 : loadedMachineLimits().cpuSeconds);
        }
    }

private slots:
    void everyKindGetsOneVerdictOnEveryRoad_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PictureReader::Verdict>("verdict");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("cpuSeconds");
        addRows(hostilePictures());
        addRows(picturesOnlyTheHelperBounds());
        addRows(smallPicturesOfEveryKind());
        addRows(largePicturesUsersHave().mid(0, 2));
    }
    void everyKindGetsOneVerdictOnEveryRoad()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureReader::Verdict, verdict);
        QFETCH(QSize, size);
        QFETCH(int, cpuSeconds);
        IsolatedPictureReader::Limits limits = loadedMachineLimits();
        limits.cpuSeconds = cpuSeconds;
        const PictureReader::Result check = IsolatedPictureReader::check(bytes, limits);
        const PictureReader::Result preview = IsolatedPictureReader::read(bytes, QSize(previewSide, previewSide), limits);
        const PictureReader::Result copy = IsolatedPictureReader::readWithin(bytes, recognitionPixels, limits);
        for (const PictureReader::Result* road : {&check, &preview, &copy}) {
            QVERIFY2(road->verdict == verdict, verdictName(road->verdict));
            if (verdict == PictureReader::Verdict::picture || verdict == PictureReader::Verdict::tooLarge)
                QCOMPARE(road->size, size);
        }
        if (verdict != PictureReader::Verdict::picture) {
            QVERIFY(check.image.isNull() && preview.image.isNull() && copy.image.isNull());
            return;
        }
        QCOMPARE(check.image.size(), QSize((size.width() + 7) / 8, (size.height() + 7) / 8));
        QCOMPARE(preview.image.size(), size.scaled(QSize(previewSide, previewSide), Qt::KeepAspectRatio)
                                           .boundedTo(size));
        QVERIFY(qint64(copy.image.width()) * copy.image.height() <= recognitionPixels);
        QVERIFY(!preview.image.isNull() && preview.image.pixel(0, 0) != 0u);
    }

    // Every format the installed plugins read decodes under the helper's
    // wall exactly as in this process: a call the wall refuses a decoder
    // shows here as a picture lost or changed.
    void everyFormatDecodesUnderTheWallAsInProcess_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        for (const PictureCase& picture : picturesOfEveryFormat())
            QTest::newRow(qPrintable(picture.name)) << picture.bytes << picture.size;
    }
    void everyFormatDecodesUnderTheWallAsInProcess()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const IsolatedPictureReader::Limits limits = loadedMachineLimits();
        const auto same = [](const PictureReader::Result& helper, const PictureReader::Result& here) {
            return helper.verdict == PictureReader::Verdict::picture && helper.size == here.size
                && helper.format == here.format
                && helper.image.convertToFormat(QImage::Format_ARGB32) == here.image.convertToFormat(QImage::Format_ARGB32);
        };
        const PictureReader::Result whole = PictureReader::read(bytes);
        QCOMPARE(whole.verdict, PictureReader::Verdict::picture);
        QCOMPARE(whole.size, size);
        QVERIFY2(same(IsolatedPictureReader::read(bytes, QSize(), limits), whole), "whole");
        QVERIFY2(same(IsolatedPictureReader::read(bytes, QSize(40, 40), limits), PictureReader::read(bytes, QSize(40, 40))),
                 "fit");
        QVERIFY2(same(IsolatedPictureReader::readWithin(bytes, 1000, limits), PictureReader::readWithin(bytes, 1000)),
                 "within");
        QVERIFY2(same(IsolatedPictureReader::check(bytes, limits), PictureReader::check(bytes)), "check");
        for (const char* format : {"png", "bmp", "jpeg"}) {
            const QByteArray again = IsolatedPictureReader::encode(bytes, {format}, limits);
            QVERIFY2(!again.isEmpty(), format);
            QCOMPARE(QImage::fromData(again).size(), size);
        }
    }

    // A phone's photo is stored as the sensor lay and shown as the camera was
    // held: every road gives it upright, its size read from the header
    // included, in the helper and in this process alike.
    void aCamerasOrientationIsApplied_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<QPoint>("red"); // where the stored top-left corner shows
        QTest::newRow("1: as stored") << 1 << false << QSize(320, 240) << QPoint(0, 0);
        QTest::newRow("3: half a turn") << 3 << false << QSize(320, 240) << QPoint(319, 239);
        QTest::newRow("6: a quarter clockwise") << 6 << false << QSize(240, 320) << QPoint(239, 0);
        QTest::newRow("6: a quarter clockwise, big-endian") << 6 << true << QSize(240, 320) << QPoint(239, 0);
        QTest::newRow("8: a quarter back") << 8 << false << QSize(240, 320) << QPoint(0, 319);
    }
    void aCamerasOrientationIsApplied()
    {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        QFETCH(QSize, upright);
        QFETCH(QPoint, red);
        QImage stored(320, 240, QImage::Format_RGB32);
        stored.fill(Qt::white);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                stored.setPixel(x, y, qRgb(255, 0, 0));
        const QByteArray photo = jpegWithOrientation(stored, orientation, bigEndian);
        QCOMPARE(PictureReader::sizeOf(photo), upright);
        const auto isRed = [](const QImage& image, QPoint at) {
            const QColor colour = image.pixelColor(at);
            return colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
        };
        const auto scaled = [&](QSize size) {
            return QPoint(red.x() * size.width() / upright.width(), red.y() * size.height() / upright.height());
        };
        for (const PictureReader::Result& read :
             {IsolatedPictureReader::read(photo, QSize(), loadedMachineLimits()), PictureReader::read(photo),
              IsolatedPictureReader::read(photo, QSize(120, 120), loadedMachineLimits()),
              IsolatedPictureReader::readWithin(photo, 20'000, loadedMachineLimits()), IsolatedPictureReader::check(photo, loadedMachineLimits())}) {
            QCOMPARE(read.verdict, PictureReader::Verdict::picture);
            QCOMPARE(read.size, upright);
            QCOMPARE(read.image.width() > read.image.height(), upright.width() > upright.height());
            QVERIFY2(isRed(read.image, scaled(read.image.size())), qPrintable(QStringLiteral("%1x%2").arg(read.image.width()).arg(read.image.height())));
        }
        // Written again for a paste, upright too.
        const QImage again = QImage::fromData(IsolatedPictureReader::encode(photo, {"png"}, loadedMachineLimits()));
        QCOMPARE(again.size(), upright);
    }

    // What the helper reads comes back as it was: the pixels, not just a size.
    void theCopyIsThePicture()
    {
        const QImage photo = noise(QSize(320, 240));
        const PictureReader::Result read = IsolatedPictureReader::read(encoded(photo, "PNG"), QSize(), loadedMachineLimits());
        QCOMPARE(read.verdict, PictureReader::Verdict::picture);
        QCOMPARE(read.format, QByteArray("png"));
        QCOMPARE(read.image.convertToFormat(QImage::Format_RGB32), photo.convertToFormat(QImage::Format_RGB32));
        // Written again in another format for a paste, as the same picture.
        const QByteArray bmp = IsolatedPictureReader::encode(encoded(photo, "PNG"), {"bmp"}, loadedMachineLimits());
        QVERIFY(bmp.startsWith("BM"));
        QCOMPARE(QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32),
                 photo.convertToFormat(QImage::Format_RGB32));
        QVERIFY(IsolatedPictureReader::encode(QByteArray("no picture"), {"bmp"}, loadedMachineLimits()).isEmpty());
    }

    // Past a limit the helper is ended and its end is the verdict: out of
    // memory on a picture of known size is too large, time running out (its
    // CPU time or our wall clock) took too long. A picture just within the
    // same limits is read.
    void theHelpersLimitsAreVerdicts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("memoryMegabytes");
        QTest::addColumn<int>("cpuSeconds");
        QTest::addColumn<int>("wallMilliseconds");
        QTest::addColumn<PictureReader::Verdict>("verdict");
        const QByteArray palette = FlatPng{QSize(6000, 6000), false, 8, 3}.bytes();
        const QByteArray drawing = drawingOfNestedUses();
        // 36 MP read whole: its bitmap and 32-bit copy take about 180 MB.
        QTest::newRow("memory: within") << palette << 400 << 60 << 120'000 << PictureReader::Verdict::picture;
        QTest::newRow("memory: past") << palette << 120 << 60 << 120'000 << PictureReader::Verdict::tooLarge;
        QTest::newRow("CPU time: past") << drawing << 1024 << 1 << 120'000 << PictureReader::Verdict::tookTooLong;
        QTest::newRow("wall clock: past") << drawing << 1024 << 600 << 1'000 << PictureReader::Verdict::tookTooLong;
    }
    void theHelpersLimitsAreVerdicts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, memoryMegabytes);
        QFETCH(int, cpuSeconds);
        QFETCH(int, wallMilliseconds);
        QFETCH(PictureReader::Verdict, verdict);
        if (builtWithAddressSanitizer() && memoryMegabytes < 1024)
            QSKIP("the sanitizer's shadow memory leaves no memory limit to hold");
        const IsolatedPictureReader::Limits limits{memoryMegabytes, cpuSeconds, wallMilliseconds};
        const PictureReader::Result result = IsolatedPictureReader::readWithin(bytes, recognitionPixels, limits);
        QVERIFY2(result.verdict == verdict, verdictName(result.verdict));
        // Ended, not left behind: at most the two started ahead wait.
        QVERIFY(runningHelpers().size() <= 2);
    }

    // A picture put back on the clipboard holds its owner's bytes, and read
    // back, the contents are what was put back.
    void aPictureOnTheClipboardOffersOnlyWhatItHolds()
    {
        const QImage photo = noise(QSize(64, 48));
        PasteboardContents contents;
        contents.formats = {{QStringLiteral("image/png"), encoded(photo, "PNG")},
                            {QStringLiteral("text/plain"), QByteArray("caption")}};
        contents.otherPictureTypes = {QStringLiteral("image/bmp")};
        std::unique_ptr<QMimeData> mime(contents.toMimeData());
        // Another type is offered only once the pasteboard has written it:
        // a paste never waits for a helper.
        QVERIFY(!mime->formats().contains(QStringLiteral("image/bmp")));
        QVERIFY(mime->formats().contains(QStringLiteral("image/png")));
        const PasteboardContents back = PasteboardContents::fromMimeData(mime.get());
        QCOMPARE(back.formats, contents.formats);
        QCOMPARE(back.otherPictureTypes, contents.otherPictureTypes);
    }

    // The quit stops every read, and the process ends while the threads of
    // the reads and of the helpers started ahead still finish theirs: none of
    // them touches what the ending process has torn down.
    void theProcessEndsCleanlyAfterTheQuit()
    {
        for (int run = 0; run < 8; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("quitWhileReading")});
            QVERIFY(child.waitForFinished(waitLimitMs));
            const QByteArray said = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, said.constData());
            QVERIFY2(!said.contains("double free") && !said.contains("Sanitizer"), said.constData());
        }
    }

    // Last: the quit kills a helper still working, at once, and every later
    // read answers without starting one.
    void theQuitKillsTheHelpers()
    {
        const QByteArray drawing = drawingOfNestedUses();
        IsolatedPictureReader::Limits limits;
        limits.cpuSeconds = 600;
        limits.wallMilliseconds = 600'000;
        std::future<PictureReader::Result> reading = std::async(
            std::launch::async, [drawing, limits] { return IsolatedPictureReader::check(drawing, limits); });
        // The drawing is under way.
        const auto underWay = [] {
            const QList<double> helpers = runningHelpers();
            return std::any_of(helpers.cbegin(), helpers.cend(), [](double seconds) { return seconds >= 1; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(underWay(), waitLimitMs);
        IsolatedPictureReader::stopAll();
        QVERIFY(reading.wait_for(std::chrono::milliseconds(waitLimitMs)) == std::future_status::ready);
        QCOMPARE(reading.get().verdict, PictureReader::Verdict::notPicture);
        // The one started ahead goes too.
        QTRY_VERIFY_WITH_TIMEOUT(runningHelpers().isEmpty(), waitLimitMs);
        QCOMPARE(IsolatedPictureReader::check(encoded(noise(QSize(32, 32)), "PNG")).verdict,
                 PictureReader::Verdict::notPicture);
        QVERIFY(runningHelpers().isEmpty());
    }
};

CARDORA_TEST(IsolatedPictureReaderTest)
#include "IsolatedPictureReaderTest.moc"
