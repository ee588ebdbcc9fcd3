// Time to find the labels of a 1000x600 diagram with seven labels.
#include "BenchStats.h"

#include "capture/VisionOCRService.h"
#include "base/Log.h"
#include "platform/modules/OcrTesseractRecognizer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

using namespace cardora;

namespace {
// Draws the shapes first and the labels over them, then returns the picture as PNG bytes, the form
// in which the service takes it.
QByteArray diagram()
{
    QImage image(1000, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::gray, 3));
    painter.drawEllipse(QRect(250, 120, 500, 360));
    painter.drawLine(120, 80, 300, 200);
    painter.drawLine(880, 520, 700, 420);
    struct Label {
        const char* text;
        int size;
        QPoint at;
        bool dark;
    };
    // Sizes run from 16 to 26 pixels, and the last label alone is white on a dark patch, so both
    // polarities are covered.
    const Label labels[] = {{"Cell membrane", 26, {40, 60}, false},   {"Nucleus", 22, {440, 280}, false},
                            {"Mitochondrion", 20, {620, 160}, false}, {"Ribosome", 16, {300, 400}, false},
                            {"Cytoplasm", 18, {780, 560}, false},     {"Golgi apparatus", 20, {60, 520}, false},
                            {"Vacuole", 24, {760, 60}, true}};
    for (const Label& label : labels) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the picture the same whatever the screen's resolution.
        font.setPixelSize(label.size);
        painter.setFont(font);
        // Measured after the font is set, as the box depends on it. The patch and the text both
        // use this box.
        const QRect box = painter.boundingRect(QRect(label.at, QSize(400, 60)), Qt::AlignLeft | Qt::AlignTop,
                                               QString::fromLatin1(label.text));
        // The patch reaches 12 pixels past the text at the sides and 8 above and below. It must be
        // filled before the text is drawn, or it would cover it.
        if (label.dark)
            painter.fillRect(box.adjusted(-12, -8, 12, 8), QColor(25, 35, 70));
        painter.setPen(label.dark ? Qt::white : Qt::black);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(label.text));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QByteArray data = diagram();
    OcrTesseractRecognizer recognizer;
    VisionOCRService service(recognizer);

    int found = 0;
    const int quiet = addLogObserver([](const QString&) {});
    // The first call is timed apart, so loading the model does not enter the list of times.
    QElapsedTimer first;
    first.start();
    found = int(service.detectTextRegionsNow(data).regions.size()); // includes loading the model once
    const double firstMs = double(first.nsecsElapsed()) / 1e6;

    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        found = int(service.detectTextRegionsNow(data).regions.size());
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    removeLogObserver(quiet);
    std::printf("first run (with model load): %.2f ms\n", firstMs);
    printTimings("OCR 1000x600, 7 labels", times);
    // This is the count from the last run; the texts themselves are not compared with the labels.
    std::printf("regions found: %d (7 labels drawn)\n", found);
    return 0;
}
