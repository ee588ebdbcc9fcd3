/*
 * Checks VisionOCRService from the encoded image to the finished text regions. The slant estimate
 * and the pairing of stacked lines are called directly; the other tests await detectTextRegions
 * with a fake, a held or the real Tesseract recognizer behind it. The held recognizers and the
 * test pass control to each other by semaphores, so that the test acts at a known moment of the
 * work and not after a guessed delay. Labels are drawn in top-left coordinates, while regions come
 * back in bottom-left ones.
 */
#include "AsyncWait.h"
#include "FakeTextRecognizer.h"
#include "LogCapture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "capture/VisionOCRService.h"
#include "capture/VisionOCRServiceError.h"
#include "base/Errors.h"
#include "base/Worker.h"
#include "platform/ModuleTextRecognizer.h"
#include "platform/modules/OcrTesseractRecognizer.h"

#include <QBuffer>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace cardora;
using namespace cardora::test;

namespace {
// The service takes encoded bytes, not a QImage. PNG is lossless, so the recognizer gets the very
// size and pixels that were drawn.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A text to draw, and afterwards the measure for the region recognized from it.
struct Label {
    QString text;
    int pixelSize;
    QRect area; // top-left image coordinates
    bool inverted;
};

// A diagram of labels: black on white, and one white on a dark box.
QImage drawLabels(const QList<Label>& labels, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Label& label : labels) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels does not depend on the screen's resolution, so the letters are equally
        // high on every display.
        font.setPixelSize(label.pixelSize);
        painter.setFont(font);
        if (label.inverted) {
            // The box reaches 12 pixels past the area at the sides and 8 above and below, so the
            // white letters have dark all around them.
            painter.fillRect(label.area.adjusted(-12, -8, 12, 8), QColor(20, 30, 60));
            painter.setPen(Qt::white);
        } else {
            painter.setPen(Qt::black);
        }
        painter.drawText(label.area, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
    return image;
}
// A recognizer that holds every image until the test lets it go, and notes
// the thread each ran on.
class HeldRecognizer final : public TextRecognizer {
public:
    // Counts the images whose recognition has begun, as go counts the permissions to finish. A
    // semaphore keeps a release made early, so neither side can miss the other.
    QSemaphore started;
    QSemaphore go;
    std::atomic<bool> holding = false;
    QList<QThread*> threads; // read by the test once the worker answered

    QList<RecognizedText> recognize(const QImage&) override
    {
        // The list needs no lock: the worker writes it before it answers, and the test reads it
        // after the answers.
        threads.append(QThread::currentThread());
        // Set before started is released, so that whoever acquires started finds it true for as
        // long as go is withheld.
        holding = true;
        started.release();
        // A recognizer run on the GUI thread gives up after a while, so that
        // the test fails instead of hanging.
        go.tryAcquire(1, 20000);
        holding = false;
        return {{"Held", QRectF(0, 0, 60, 16)}};
    }
};

// Where the worker stops until the test lets it on.
struct Gate {
    // Released by the worker on arrival, which tells the test that work is under way; open is the
    // signal the other way.
    QSemaphore reached;
    QSemaphore open;
    void pass()
    {
        reached.release();
        // The wait is bounded, so a test that fails before it opens the gate does not leave the
        // worker stopped for good. The work goes on either way.
        open.tryAcquire(1, waitLimitMs);
    }
};

// The recognition module as the worker meets it: its load or its engine's
// work held at a gate, and the engine's end told.
struct HeldModule {
    // Chooses the one place that stops: true holds the loader, before an engine exists; false
    // holds the engine inside recognize.
    bool holdLoad = false;
    Gate gate;
    QSemaphore engineGone;
};

// Shares ownership of the module's state, because the engine may live longer than the service and
// the recognizer that led to it, and its destructor still needs the semaphore.
class HeldEngine final : public TextRecognizer {
public:
    explicit HeldEngine(std::shared_ptr<HeldModule> module) : m_module(std::move(module)) {}
    ~HeldEngine() override { m_module->engineGone.release(); }

    QList<RecognizedText> recognize(const QImage&) override
    {
        // A page still being laid out: no cancel reaches it.
        if (!m_module->holdLoad)
            m_module->gate.pass();
        // Looked at only after the gate: a cancel made while the page is held ends the call with
        // an error once the gate lets it on, and a page nobody cancelled returns its text.
        if (m_cancelled.load())
            throw PlatformError(QStringLiteral("stopped"));
        return {{"Held", QRectF(0, 0, 60, 16)}};
    }
    // May come while recognize runs on another thread, so it sets an atomic flag and does not
    // wait.
    void cancel() override { m_cancelled.store(true); }

private:
    std::shared_ptr<HeldModule> m_module;
    std::atomic<bool> m_cancelled = false;
};
} // namespace

class VisionOCRServiceTest : public QObject {
    Q_OBJECT
private slots:
    void rotationEstimate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("newW");
        QTest::addColumn<int>("newH");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        // The slant is judged by height over width against the ratio expected for the text's
        // length. Here 81/90 is 0.90 where three characters suggest 0.74, and a box this near to
        // square is taken as turned by 45 degrees. The true 73x54 box keeps the old centre:
        // (90-73)/2 and (81-54)/2 give the offsets 8 and 13, fractions dropped.
        QTest::newRow("near square") << "abc" << 90 << 81 << -45.0 << 73 << 54 << 8 << 13;
        QTest::newRow("moderate slant") << "abcdef" << 100 << 60 << -21.55 << 93 << 34 << 3 << 13;
        // The true width of 107 is more than the box's 60, so x moves left: (60-107)/2 gives -23,
        // cut toward zero, while (120-47)/2 moves y by 36.
        QTest::newRow("tall box") << "abcde" << 60 << 120 << -83.25 << 107 << 47 << -23 << 36;
        // A single character is either upright or a quarter turn, by how narrow its box is: 10x40
        // is turned, 20x40 is not. Neither changes its size or place.
        QTest::newRow("single char tall") << "a" << 10 << 40 << -90.0 << 10 << 40 << 0 << 0;
        QTest::newRow("single char normal") << "a" << 20 << 40 << 0.0 << 20 << 40 << 0 << 0;
        // 40/180 is 0.22, as flat as a line of ten characters is expected to be, so there is no
        // turn.
        QTest::newRow("horizontal") << "abcdefghij" << 180 << 40 << 0.0 << 180 << 40 << 0 << 0;
        // No width to read a shape from: no division by zero, no slant.
        QTest::newRow("zero width") << "abc" << 0 << 20 << 0.0 << 0 << 20 << 0 << 0;
    }

    void rotationEstimate()
    {
        QFETCH(QString, text);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, angle);
        QFETCH(int, newW);
        QFETCH(int, newH);
        QFETCH(int, dx);
        QFETCH(int, dy);
        // The added fractions must be cut off, not rounded: 90.9 has to count as 90 and 100.7 as
        // 100, or the whole numbers compared below would be off by one.
        const TextRegion region = VisionOCRService::regionFor(text, QRectF(100.7, 200.2, w + 0.9, h + 0.5));
        // Level text has an angle too, 0, and not a missing one.
        QVERIFY(region.angle.has_value());
        QVERIFY2(std::fabs(*region.angle - angle) < 0.06, qPrintable(QString::number(*region.angle)));
        QCOMPARE(region.width, newW);
        QCOMPARE(region.height, newH);
        QCOMPARE(region.x, 100 + dx);
        QCOMPARE(region.y, 200 + dy);
        QVERIFY(!region.vertices.has_value());
    }

    void rotationLogLines()
    {
        LogCapture log;
        VisionOCRService::regionFor("abc", QRectF(0, 0, 90, 81));
        // The whole list is compared, so an extra, missing or moved line fails. The deviation is
        // 0.90 against 0.74, 1.22 times, and as the box starts at 0,0 the final position equals
        // the offsets.
        QCOMPARE(log.lines(), (QStringList{
            "   📏 'abc': expected ratio=0.74, actual ratio=0.90",
            "   🔄 Near-square box detected → 45° rotation",
            "   📐 Calculated true dimensions: 73x54 (from inflated box 90x81)",
            "   📐 Adjusting position: x offset=8, y offset=13",
            "   ✅ Applying rotation: -45.0° (ratio deviation: 1.22x)",
            "   - 'abc': pos=(8,13), size=73x54, angle=-45.0°, chars=3",
        }));
    }

    void groupingCandidates_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<int>("h1");
        QTest::addColumn<int>("h2");
        QTest::addColumn<bool>("candidate");
        QTest::newRow("stacked") << 10 << 20 << 16 << 16 << true;
        QTest::newRow("too close in y") << 10 << 5 << 16 << 16 << false;
        // With the row above, this fixes the lower bound: 5 apart in y is too close, 6 is enough.
        QTest::newRow("just 6 apart") << 0 << 6 << 16 << 16 << true;
        QTest::newRow("30 apart in x") << 30 << 20 << 16 << 16 << false;
        // The upper bound in y is twice the average height, which is rounded down first: (15+16)/2
        // gives 15, so the bound is 30 and a distance of 30 is out while 29 is in. An average of
        // 15.5 would give 31 and let 30 in.
        QTest::newRow("odd sum rounds down") << 0 << 30 << 15 << 16 << false;
        QTest::newRow("just under the bound") << 0 << 29 << 15 << 16 << true;
    }

    void groupingCandidates()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(int, h1);
        QFETCH(int, h2);
        QFETCH(bool, candidate);
        TextRegion a{"upper", 100, 300, 80, h1, 0.0, std::nullopt};
        // y grows upward, so the lower line has the smaller y.
        TextRegion b{"lower", 100 + dx, 300 - dy, 80, h2, 0.0, std::nullopt};
        // Stands between the two in the list, so the pair must name their places in the input, 0
        // and 2, and not assume neighbours.
        TextRegion far{"far", 600, 50, 80, 16, 0.0, std::nullopt};
        const auto pairs = VisionOCRService::groupingCandidates({a, far, b});
        const QList<QPair<int, int>> expected = candidate ? QList<QPair<int, int>>{{0, 2}} : QList<QPair<int, int>>{};
        QCOMPARE(pairs, expected);
    }

    void regionsFollowTheRecognizerAndFailuresAreNamed()
    {
        FakeTextRecognizer recognizer;
        // The empty text is dropped before pairs are sought, so Top and Below, 2 apart in x and 20
        // in y, become {0, 1} and not {0, 2}. The log still counts 3, as many as the recognizer
        // returned.
        recognizer.results = {{"Top", QRectF(10, 100, 60, 16)}, {"", QRectF(0, 0, 5, 5)}, {"Below", QRectF(12, 80, 90, 16)}};
        VisionOCRService service(recognizer);
        const QImage image = drawLabels({}, QSize(120, 140));
        LogCapture log;
        const TextDetectionResult result = await(service.detectTextRegions(png(image)));
        QCOMPARE(recognizer.lastImageSize, QSize(120, 140));
        QCOMPARE(result.regions.size(), 2);
        QCOMPARE(result.regions.at(0).text, "Top");
        QCOMPARE(result.regions.at(1).text, "Below");
        QCOMPARE(result.groupingCandidates, (QList<QPair<int, int>>{{0, 1}}));
        QVERIFY(log.contains("   Image dimensions: 120x140"));
        QVERIFY(log.contains("✅ Vision detected 3 text regions"));
        QVERIFY(log.contains("✅ Found 1 grouping candidates"));

        auto invalid = awaitError<VisionOCRServiceError>(service.detectTextRegions(QByteArray("not an image")));
        QCOMPARE(invalid.kind(), VisionOCRServiceError::Kind::InvalidImage);
        QCOMPARE(invalid.description(), "Invalid image data");

        // From here the recognizer itself fails. Its message must reach both the caller, behind
        // the service's own prefix, and the log.
        recognizer.failure = "engine missing";
        auto failed = awaitError<VisionOCRServiceError>(service.detectTextRegions(png(image)));
        QCOMPARE(failed.description(), "Vision OCR failed: engine missing");
        QVERIFY(log.contains("❌ Vision request error: engine missing"));
    }

    // A diagram being read leaves the GUI thread free: a timer fires while the
    // recognizer is still holding, and every image goes to the same worker.
    void recognitionLeavesTheGuiThreadFree()
    {
        HeldRecognizer recognizer;
        VisionOCRService service(recognizer);
        const QByteArray image = png(drawLabels({}, QSize(80, 40)));
        for (int run = 0; run < 2; ++run) {
            bool firedWhileHolding = false;
            // Fires on the GUI thread once await runs the event loop, waits until recognition has
            // begun, notes that it is still held and lets it go. With recognition on this thread
            // the timer could fire only after recognize had given up, when holding is false again.
            QTimer::singleShot(0, this, [&] {
                recognizer.started.acquire();
                firedWhileHolding = recognizer.holding;
                recognizer.go.release();
            });
            // Longer than the 20 seconds the recognizer holds at most, so that recognition on the
            // wrong thread shows in the flag below and not as a timeout.
            const TextDetectionResult result = await(service.detectTextRegions(image), 30000);
            QVERIFY(firedWhileHolding);
            QCOMPARE(result.regions.size(), 1);
            QCOMPARE(result.regions.first().text, "Held");
        }
        QCOMPARE(recognizer.threads.size(), 2);
        QVERIFY(recognizer.threads.first() != QThread::currentThread());
        QCOMPARE(recognizer.threads.last(), recognizer.threads.first());
    }

    // The app's recognizer: Tesseract from its module, loaded by the first
    // image; without the module every image fails with the reason.
    void theTesseractModuleLoadsOnFirstUse()
    {
        ModuleTextRecognizer recognizer(QStringLiteral(CARDORA_MODULE_DIR));
        // Making the recognizer must leave the module unloaded; the same question after the first
        // image has to be answered the other way.
        QVERIFY(!recognizer.isLoaded());
        VisionOCRService service(recognizer);
        const QImage image = drawLabels({{"Mitochondria", 30, QRect(30, 20, 300, 44), false}}, QSize(400, 100));
        const TextDetectionResult result = await(service.detectTextRegions(png(image)), 60000);
        QVERIFY(recognizer.isLoaded());
        QCOMPARE(result.regions.size(), 1);
        QCOMPARE(result.regions.first().text, "Mitochondria");

        // Declared before the recognizer that looks in it, so the directory is there until that
        // one is gone.
        QTemporaryDir empty;
        ModuleTextRecognizer missing(empty.path());
        VisionOCRService withoutModule(missing);
        LogCapture log;
        // The second image has to fail with the full reason as well, although the reason is logged
        // for the first one only.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto failed = awaitError<VisionOCRServiceError>(withoutModule.detectTextRegions(png(image)));
            QVERIFY2(failed.description().startsWith("Vision OCR failed: Text recognition is not available: "),
                     qPrintable(failed.description()));
            QVERIFY(failed.description().contains("cardora-tesseract.so"));
        }
        QVERIFY(!missing.isLoaded());
        // Looked for once, and said once.
        QCOMPARE(log.count("❌ Text recognition is not available"), 1);
    }

    // The quit destroys the service, then the platform's recognizer, while
    // the first image may still be loading the module or a page still be
    // laid out; and a recognizer may go before the service that uses it.
    // The worker goes on with what it holds and writes into nothing freed
    // (the sanitizer run tells); the engine goes with its last holder.
    void theRecognizerMayGoWhileItsWorkIsUnderWay_data()
    {
        QTest::addColumn<bool>("holdLoad");
        QTest::addColumn<bool>("serviceFirst");
        QTest::newRow("quit while the module loads") << true << true;
        QTest::newRow("quit while a page is laid out") << false << true;
        QTest::newRow("recognizer gone while the module loads") << true << false;
        QTest::newRow("recognizer gone while a page is laid out") << false << false;
    }
    void theRecognizerMayGoWhileItsWorkIsUnderWay()
    {
        QFETCH(bool, holdLoad);
        QFETCH(bool, serviceFirst);
        // Owned jointly by the test, the loader and the engine, so the semaphores are there for
        // whichever of them ends last.
        auto module = std::make_shared<HeldModule>();
        module->holdLoad = holdLoad;
        auto recognizer = std::make_unique<ModuleTextRecognizer>([module]() -> std::unique_ptr<TextRecognizer> {
            if (module->holdLoad)
                module->gate.pass();
            return std::make_unique<HeldEngine>(module);
        });
        auto service = std::make_unique<VisionOCRService>(*recognizer);
        LogCapture log;
        // A QCoro task starts at the call, so the work is under way before anyone awaits it. The
        // task is kept to collect the outcome after the service may be gone.
        QCoro::Task<TextDetectionResult> detection = service->detectTextRegions(png(drawLabels({}, QSize(80, 40))));
        // Nothing may be destroyed before the worker stands at the gate, or the test would not
        // meet work in progress.
        QVERIFY(module->gate.reached.tryAcquire(1, waitLimitMs));
        if (serviceFirst) {
            // Cancelled, waited for a second, left running.
            service.reset();
            QVERIFY(workLeftBehind.load());
            // The flag is global: cleared, so that the work left here on purpose does not count
            // against what runs later.
            workLeftBehind.store(false);
            QVERIFY(log.contains("⚠️ Text recognition left running at quit"));
        }
        // The gate is still closed, so the recognizer goes in the middle of the work. Opened
        // earlier, the worker could finish first and nothing would overlap.
        recognizer.reset();
        module->gate.open.release();
        if (serviceFirst) {
            // The cancel made by the service's end has to hold in both places. Even if no engine
            // existed yet when it came, the work ends as stopped, and the waiting task gets an
            // error instead of never finishing.
            const auto stopped = awaitError<VisionOCRServiceError>(std::move(detection));
            QCOMPARE(stopped.description(), "Vision OCR failed: stopped");
        } else {
            // The end of the recognizer alone cancels nothing: the page under way is still read
            // and answered.
            const TextDetectionResult result = await(std::move(detection));
            QCOMPARE(result.regions.size(), 1);
            QCOMPARE(result.regions.first().text, "Held");
            service.reset();
            QVERIFY(!log.contains("⚠️ Text recognition left running at quit"));
        }
        // An engine still held by someone after both owners are gone would let this wait run out.
        QVERIFY(module->engineGone.tryAcquire(1, waitLimitMs));
    }

    void tesseractFindsLabelsInBottomLeftCoordinates()
    {
        const QSize size(640, 360);
        const QList<Label> labels{
            {"Mitochondria", 30, QRect(30, 20, 300, 44), false},
            {"Nucleus", 22, QRect(380, 120, 200, 34), false},
            {"Ribosome", 17, QRect(40, 200, 200, 26), false},
            {"Membrane", 24, QRect(360, 290, 220, 36), true},
        };
        // The engine is used directly here, without the module and its loading.
        OcrTesseractRecognizer recognizer;
        VisionOCRService service(recognizer);
        const TextDetectionResult result = await(service.detectTextRegions(png(drawLabels(labels, size))), 60000);

        for (const Label& label : labels) {
            const TextRegion* match = nullptr;
            // A region may hold more than the label, so containing it is enough. The pointer leads
            // into result, which outlives its use.
            for (const TextRegion& region : result.regions)
                if (region.text.contains(label.text, Qt::CaseInsensitive))
                    match = &region;
            QVERIFY2(match, qPrintable(label.text + " not found"));
            // The label's vertical centre, measured from the bottom edge.
            const double expectedCentre = size.height() - label.area.center().y();
            const double centre = match->y + match->height / 2.0;
            QVERIFY2(std::fabs(centre - expectedCentre) < 8,
                     qPrintable(QStringLiteral("%1: centre %2, expected %3").arg(label.text).arg(centre).arg(expectedCentre)));
            // The text is drawn flush left, so its region starts near the area's left edge; x is
            // the same in both coordinate systems.
            QVERIFY(std::abs(match->x - label.area.x()) < 8);
            // Keeps a sliver of the word from passing: Mitochondria at 30 pixels must be more than
            // 60 wide.
            QVERIFY(match->width > label.pixelSize * 2);
            // The labels are drawn level, so the estimate must not read a slant into the shape of
            // a real engine's boxes.
            QCOMPARE(match->angle, std::optional<double>(0.0));
        }
    }
};

CARDORA_TEST(VisionOCRServiceTest)
#include "VisionOCRServiceTest.moc"
