// The longest stall of the GUI thread of the app's real services (the owner
// with the X11 platform, Tesseract in its module, the card editor), measured
// as the lateness of a 5 ms timer against the same loop idle, while
//   (a) a 2700x2100 PNG diagram and (b) a 4000x3000 JPEG photo, both with
//       labels, are recognised and saved as image-occlusion notes (a stub
//       Anki on a thread of its own takes the uploads),
//   (c) a clipboard capture meets a 20 MB picture on the clipboard (xclip),
//   (d) the card editor is moved about for 2 s.
// Goal: no stall more than 50 ms above the idle figure. Needs Xvfb with a
// window manager and xclip (scripts/bench runs it under tests/support/run-x11).
#include "BenchStats.h"
#include "BenchSupport.h"
#include "EncodedImages.h"
#include "StubAnkiConnect.h"

#include "app/AppCoordinator.h"
#include "app/AppServices.h"
#include "base/Log.h"
#include "capture/TextCaptureService.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "overlay/OverlayWindow.h"
#include "platform/FileSecretStore.h"
#include "platform/ModuleTextRecognizer.h"
#include "platform/x11/X11Platform.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoroTimer>

#include <memory>

using namespace cardora;
using namespace cardora::test;

namespace {

constexpr double goalAboveIdleMs = 50.0;

template <typename T>
QCoro::Task<void> finish(QCoro::Task<T> task, bool* done)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
    }
    *done = true;
}

// The worst stall while the task runs.
template <typename T>
double stallWhile(QCoro::Task<T> task, int timeoutMs = 300000)
{
    StallMeter meter;
    bool done = false;
    meter.start();
    QCoro::Task<void> running = finish(std::move(task), &done);
    spinUntil([&done] { return done; }, timeoutMs, 1);
    return meter.stop();
}

// Anki on a thread of its own: what it does with the uploads never holds
// the app's thread up.
class AnkiThread {
public:
    AnkiThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_anki = std::make_unique<StubAnkiConnect>();
                m_anki->addImageOcclusionModel();
                m_url = m_anki->url();
            },
            Qt::BlockingQueuedConnection);
    }
    ~AnkiThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_anki.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url() const { return m_url; }
    int addedNotes()
    {
        int count = 0;
        QMetaObject::invokeMethod(
            &m_context, [this, &count] { count = int(m_anki->addedNotes().size()); }, Qt::BlockingQueuedConnection);
        return count;
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<StubAnkiConnect> m_anki;
    QUrl m_url;
};

// Six labels far apart (no two stacked within 30 px): nothing is asked of the AI.
void drawLabels(QPainter& painter, const QSize& size, int pixelSize)
{
    static const char* words[] = {"Nucleus", "Ribosome", "Cytoplasm", "Vacuole", "Membrane", "Centriole"};
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    for (int i = 0; i < 6; ++i) {
        const QPoint at(size.width() / 12 + (i % 3) * size.width() / 3 + i * 20, size.height() / 6 + (i / 3) * size.height() / 2);
        const QString text = QString::fromLatin1(words[i]);
        const QRect box = painter.boundingRect(QRect(at, QSize(size.width() / 3, pixelSize * 2)), Qt::AlignLeft, text);
        painter.fillRect(box.adjusted(-pixelSize / 2, -pixelSize / 3, pixelSize / 2, pixelSize / 3), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignLeft, text);
    }
}

QByteArray pngDiagram()
{
    QImage image(2700, 2100, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF1, 0xE8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xD9, 0x8A, 0x6A));
    painter.setPen(QPen(QColor(0x80, 0x40, 0x30), 8));
    painter.drawEllipse(QRect(700, 500, 1300, 1100));
    painter.drawImage(QPoint(1070, 830), shadingPatch());
    drawLabels(painter, image.size(), 44);
    return encoded(image, "PNG");
}

QByteArray jpegPhoto()
{
    QImage image = photoTexture();
    QPainter painter(&image);
    drawLabels(painter, image.size(), 64);
    painter.end();
    return encoded(image, "JPEG", 92);
}

void line(const char* what, double stall, double idle)
{
    std::printf("%s: longest stall %.1f ms, %.1f ms above idle (goal <= %.0f): %s\n", what, stall, stall - idle,
                goalAboveIdleMs, stall - idle <= goalAboveIdleMs ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("needs an X server\n");
        return 1;
    }
    const int quiet = addLogObserver([](const QString&) {});
    QTemporaryDir home;
    AnkiThread anki;

    AppServices::Endpoints endpoints;
    endpoints.backend = QUrl(QStringLiteral("http://127.0.0.1:9"));
    endpoints.ankiConnect = anki.url();
    endpoints.strokeData = QUrl(QStringLiteral("http://127.0.0.1:9"));
    endpoints.mediaFolder = home.filePath(QStringLiteral("media"));
    endpoints.secrets = std::make_shared<FileSecretStore>(home.filePath(QStringLiteral("secrets.json")));
    endpoints.dataFolder = home.filePath(QStringLiteral("data"));
    endpoints.defaultsFile = home.filePath(QStringLiteral("defaults.ini"));
    Platform platform = X11Platform::create();
    platform.textRecognizer = std::make_unique<ModuleTextRecognizer>(QStringLiteral(CARDORA_MODULE_DIR));
    AppServices services(std::move(platform), endpoints);
    AppCoordinator& coordinator = services.coordinator();
    spinUntil([&coordinator] { return !coordinator.availableDecks().isEmpty(); }, 20000);
    OverlayWindow* editor = coordinator.overlayWindow();
    editor->showOverlay(QStringLiteral("diagram"), {QStringLiteral("Default")});
    spinUntil([] { return false; }, 500);

    const double idle = stallWhile(QCoro::sleepFor(std::chrono::milliseconds(2000)));
    std::printf("idle: longest stall %.1f ms\n", idle);

    struct Picture {
        const char* what;
        QByteArray bytes;
    };
    for (const Picture& picture : {Picture{"a) 2700x2100 PNG diagram recognised and saved", pngDiagram()},
                                   Picture{"b) 4000x3000 JPEG photo recognised and saved", jpegPhoto()}}) {
        const int before = anki.addedNotes();
        editor->showOverlay(QStringLiteral("diagram"), {QStringLiteral("Default")});
        const double stall = stallWhile(
            coordinator.languageWorkflows().createImageOcclusionCards(picture.bytes, QStringLiteral("Default")));
        std::printf("%s: %.1f MB, %d notes\n", picture.what, double(picture.bytes.size()) / (1024.0 * 1024.0),
                    anki.addedNotes() - before);
        line(picture.what, stall, idle);
    }

    // A 20 MB picture on the clipboard while a capture reads it.
    QTemporaryDir pictures;
    const QString large = pictures.filePath(QStringLiteral("large.png"));
    {
        QFile file(large);
        if (file.open(QIODevice::WriteOnly))
            file.write(noisePng());
    }
    {
        Platform x11 = X11Platform::create();
        TextCaptureService capture(*x11.accessibility, *x11.workspace, *x11.pasteboard, *x11.syntheticKeys);
        double worst = 0;
        // The capture puts the picture back as its own: each run meets it
        // offered by another program again.
        for (int run = 0; run < 3; ++run) {
            QProcess xclip;
            xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                  QStringLiteral("image/png"), QStringLiteral("-i"), large});
            spinUntil(
                [] {
                    const QClipboard* clipboard = QGuiApplication::clipboard();
                    return !clipboard->ownsClipboard() && clipboard->mimeData()->hasImage();
                },
                10000);
            worst = std::max(worst, stallWhile(capture.getSelectedTextViaClipboard()));
            xclip.kill();
            xclip.waitForFinished();
        }
        line("c) clipboard capture with a 20 MB picture on the clipboard", worst, idle);
    }

    // The editor moved about for 2 s, as a drag does.
    editor->showOverlay(QStringLiteral("moved"), {QStringLiteral("Default")});
    spinUntil([] { return false; }, 300);
    StallMeter meter;
    meter.start();
    const QPoint origin = editor->pos();
    QElapsedTimer dragging;
    dragging.start();
    for (int step = 0; dragging.elapsed() < 2000; ++step) {
        editor->move(origin + QPoint(step % 50, (step / 2) % 30));
        spinUntil([] { return false; }, 10, 1);
    }
    spinUntil([] { return false; }, 600);
    line("d) the editor moved about for 2 s", meter.stop(), idle);

    removeLogObserver(quiet);
    return 0;
}
