// The longest stall of the GUI event loop, measured as the lateness of a 5 ms
// timer, while (a) a 2000x1500 labelled diagram is recognised, (b) a
// clipboard capture meets a clipboard owner that was stopped (kill -STOP),
// (c) the editor's picture zone holding a 20 MB picture is resized. Goal: no
// stall over 50 ms. Needs an X server for (b) (scripts/bench runs it under
// Xvfb) and xclip as the stopped owner.
#include "BenchStats.h"
#include "BenchSupport.h"

#include "base/Log.h"
#include "capture/TextCaptureService.h"
#include "capture/VisionOCRService.h"
#include "model/PreferencesManager.h"
#include "overlay/ImageDropZoneView.h"
#include "overlay/OverlayViewModel.h"
#include "platform/ModuleTextRecognizer.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Platform.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>

using namespace cardora;

namespace {

constexpr double goalMs = 50.0;

// Runs the event loop until the task is done; the worst stall meanwhile.
template <typename T>
double stallWhile(QCoro::Task<T> task, std::optional<T>* result = nullptr)
{
    // QCoro tasks start at once, so the part of the task before its first suspension runs inside
    // the wrapper call below. The meter is started ahead of that call to include it.
    StallMeter meter;
    QEventLoop loop;
    bool done = false;
    // The wrapper captures nothing and takes all it needs as parameters, because parameters are
    // kept in the coroutine's frame while captures stay in the lambda object. If the task throws,
    // the caller's result stays empty.
    auto wrapper = [](QCoro::Task<T> inner, QEventLoop* loop, bool* done, std::optional<T>* out) -> QCoro::Task<void> {
        try {
            T value = co_await std::move(inner);
            if (out)
                out->emplace(std::move(value));
        } catch (const std::exception& error) {
            std::printf("failed: %s\n", error.what());
        }
        *done = true;
        loop->quit();
    };
    meter.start();
    QCoro::Task<void> running = wrapper(std::move(task), &loop, &done, result);
    // A task that finished without suspending has already called quit(), which does nothing to a
    // loop that isn't running. Entering exec() then would wait forever.
    if (!done)
        loop.exec();
    return meter.stop();
}

void report(const char* what, const QList<double>& stalls)
{
    printTimings(what, stalls);
    // max_element on an empty list returns end(), which must not be dereferenced.
    const double worst = stalls.isEmpty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
    std::printf("%s: longest stall %.1f ms (goal <= %.0f ms): %s\n", what, worst, goalMs,
                worst <= goalMs ? "met" : "MISSED");
}

// Draws 24 labels in 6 rows of 4, each of the 12 words twice, with a grey line leading away from
// each. The content is the same on each call, so runs can be compared.
QByteArray diagram()
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const char* words[] = {"Nucleus",   "Ribosome",  "Cytoplasm", "Vacuole",   "Lysosome", "Membrane",
                           "Chloroplast", "Golgi body", "Cell wall", "Centriole", "Nucleolus", "Vesicle"};
    int index = 0;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 4; ++column, ++index) {
            // The last label (row 5, column 3) starts at 80 + 3 * 480 = 1520, 100 + 5 * 230 =
            // 1250. Its 420x60 box ends at 1940, 1310, still inside the 2000x1500 picture; a
            // larger step or more rows must keep to that.
            const QPoint at(80 + column * 480, 100 + row * 230);
            painter.setPen(QPen(Qt::gray, 3));
            painter.drawLine(at + QPoint(0, 40), at + QPoint(180, 140));
            QFont font(QStringLiteral("DejaVu Sans"));
            // Four labels make a row, so index % 4 is the column: the columns get 18, 22, 26 and
            // 30 px from left to right.
            font.setPixelSize(18 + (index % 4) * 4);
            painter.setFont(font);
            const QString text = QString::fromLatin1(words[index % 12]);
            const QRect box = painter.boundingRect(QRect(at, QSize(420, 60)), Qt::AlignLeft | Qt::AlignTop, text);
            // Indexes 0, 5, 10, 15 and 20 become white text on a dark box, so recognition also
            // meets inverted labels.
            const bool dark = index % 5 == 0;
            if (dark)
                painter.fillRect(box.adjusted(-12, -8, 12, 8), QColor(25, 35, 70));
            painter.setPen(dark ? Qt::white : Qt::black);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    // Painting has to end before the image is read for saving.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void recognition(int runs)
{
    ModuleTextRecognizer recognizer(QStringLiteral(CARDORA_MODULE_DIR));
    VisionOCRService service(recognizer);
    const QByteArray data = diagram();
    QList<double> stalls;
    QList<double> durations;
    int found = 0;
    // The <= adds one run for the module's loading: 5 asked for gives 6 measured, and the loading
    // run stays in both lists.
    for (int run = 0; run <= runs; ++run) { // the first loads the module
        std::optional<TextDetectionResult> result;
        QElapsedTimer took;
        took.start();
        stalls.append(stallWhile(service.detectTextRegions(data), &result));
        durations.append(double(took.nsecsElapsed()) / 1e6);
        // Each run overwrites the count, so the figure printed is the last run's; -1 means that
        // run threw and left no result.
        found = result ? int(result->regions.size()) : -1;
    }
    std::printf("a) regions found: %d of 24 labels\n", found);
    // What the GUI thread stood still for when recognition ran on it.
    printTimings("a) recognition time", durations);
    report("a) GUI stall while a 2000x1500 diagram is recognised (first run loads the module)", stalls);
}

void stoppedClipboardOwner(int runs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("b) skipped: needs an X server\n");
        return;
    }
    QProcess xclip;
    // With -quiet xclip stays in the foreground. Without it, it would fork, and the signals sent
    // to processId() would miss the process that owns the clipboard.
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-i")});
    if (!xclip.waitForStarted()) {
        std::printf("b) skipped: xclip is missing\n");
        return;
    }
    xclip.write("the user's words");
    // xclip reads its input to the end before it takes the selection, so the pipe has to be
    // closed.
    xclip.closeWriteChannel();
    // The owner may be stopped only once it holds the clipboard and has answered a read. Stopped
    // earlier, it might never become the owner, and the captures would not meet a silent one. The
    // wait ends after 10 s.
    const QDeadlineTimer owned(10000);
    while (QGuiApplication::clipboard()->text() != QLatin1String("the user's words") && !owned.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ::kill(pid_t(xclip.processId()), SIGSTOP);

    Platform platform = X11Platform::create();
    TextCaptureService service(*platform.accessibility, *platform.workspace, *platform.pasteboard,
                               *platform.syntheticKeys);
    QList<double> stalls;
    QList<double> durations;
    int captured = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer took;
        took.start();
        // Two levels of optional: the outer one is empty when the task threw, the inner one when
        // the capture ended without text. Only a value in both counts as captured.
        std::optional<std::optional<QString>> text;
        stalls.append(stallWhile(service.getSelectedTextViaClipboard(), &text));
        durations.append(double(took.nsecsElapsed()) / 1e6);
        captured += text && *text ? 1 : 0;
    }
    ::kill(pid_t(xclip.processId()), SIGCONT);
    // Tells whether a capture took the clipboard over: ownsClipboard() is true once this process
    // has put its own data there.
    const bool untouched = !QGuiApplication::clipboard()->ownsClipboard();
    xclip.kill();
    xclip.waitForFinished();
    std::printf("b) captures with text: %d of %d; clipboard still the owner's: %s\n", captured, runs,
                untouched ? "yes" : "NO");
    printTimings("b) capture duration with a stopped owner", durations);
    report("b) GUI stall while a capture meets a stopped clipboard owner", stalls);
}

void resizedPicture(int runs)
{
    QTemporaryDir folder;
    // Locals are destroyed in reverse order, so the window and the zone inside it go first, then
    // the view model, the preferences and the defaults they refer to, and the folder last. Keep
    // the declarations in this order.
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    PreferencesManager preferences(folder.filePath(QStringLiteral("data")), defaults);
    OverlayViewModel viewModel(QString(), preferences);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The layout gives the zone to the window as its parent, which deletes it; hence no delete
    // here.
    auto* zone = new ImageDropZoneView(&viewModel);
    layout->addWidget(zone);
    window.resize(420, 320);
    window.show();
    QCoreApplication::processEvents();
    const QByteArray picture = noisePng();
    std::printf("c) picture: %.1f MB of PNG\n", double(picture.size()) / (1024.0 * 1024.0));

    // Set, decoded and first shown: the resizes below scale a preview that
    // is there, not the empty zone.
    auto* preview = zone->findChild<QLabel*>(QStringLiteral("dropPreview"));
    // Holds also when findChild found no label: the condition then stays false, and the wait below
    // runs into its 30 s limit and reports the failure.
    const auto shown = [preview] { return preview && !preview->pixmap().isNull() && preview->isVisible(); };
    StallMeter meter;
    QElapsedTimer took;
    took.start();
    meter.start();
    viewModel.setSelectedImageData(picture);
    const QDeadlineTimer decoded(30000);
    while (!shown() && !decoded.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double setting = meter.stop();
    if (!shown()) {
        std::printf("c) failed: the picture's preview never showed\n");
        return;
    }
    std::printf("c) picture set to preview shown: %.1f ms; GUI stall meanwhile: %.1f ms\n",
                double(took.nsecsElapsed()) / 1e6, setting);

    QList<double> stalls;
    QSet<int> previewSizes;
    for (int run = 0; run < runs; ++run) {
        meter.start();
        // The window starts at 420x320, run 0 makes it 520x380, run 1 360x220, and so on in turn.
        // Each run is thus a real change of size; setting the same size again would cause no
        // resize.
        window.resize(run % 2 ? QSize(360, 220) : QSize(520, 380));
        // The loop runs on for 30 ms after each resize, so work that the resize puts off to later
        // events falls into the same run's stall.
        const QDeadlineTimer settle(30);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stalls.append(meter.stop());
        // Packs both sides into one number for the set: 400x300 becomes 40000300. Two sizes can't
        // collide while the height is below 100000.
        previewSizes.insert(preview->pixmap().width() * 100000 + preview->pixmap().height());
    }
    // Both window sizes gave the picture a preview of its own.
    std::printf("c) preview sizes seen while resizing: %d\n", int(previewSizes.size()));
    // The stall of setting the picture joins those of the resizes, so the verdict covers both.
    stalls.append(setting);
    report("c) GUI stall while the editor's 20 MB picture is set and resized", stalls);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The default of 5 gives 6 recognitions, 5 captures and 20 resizes.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int quiet = addLogObserver([](const QString&) {});
    recognition(runs);
    stoppedClipboardOwner(runs);
    resizedPicture(runs * 4);
    removeLogObserver(quiet);
    return 0;
}
