// Label recognition on the drawn diagram set, the uneven one and the
// textbook one: per diagram, the time of our recognition against one plain
// Tesseract pass (sparse text, scale 1) over the same image in this
// process, and the recall and precision of the labels.
// Beside it, the whole road a dropped diagram takes: its PNG read in the
// picture helper, then recognised (and the helper's read alone).
#include "BenchStats.h"
#include "DiagramFixtures.h"

#include "base/Log.h"
#include "capture/VisionOCRService.h"
#include "platform/IsolatedPictureReader.h"
#include "platform/OcrPlanner.h"
#include "platform/modules/OcrTesseractRecognizer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <memory>

#include <tesseract/baseapi.h>

using namespace cardora;
using namespace cardora::test;

namespace {
// The yardstick: one sparse-text pass over the grey image as it is.
class PlainPass {
public:
    // Loads the English model once, so run() spends its time on recognition and not on loading.
    // Without the model there is nothing to compare with, so a failed Init ends the program at
    // once.
    PlainPass()
    {
        if (m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            std::abort();
        m_api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    }
    ~PlainPass() { m_api.End(); }

    // Returns one region for each text line that is not blank. The same engine serves every call,
    // which is why the image and the results are cleared at the end.
    QList<TextRegion> run(const QImage& image)
    {
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        // QImage pads each row to a multiple of four bytes, so the row length is passed apart from
        // the width: a grey image 1001 pixels wide has rows of 1004 bytes. With the width in its
        // place each row would start further off than the last.
        m_api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        // The resolution belongs to the image just set, so this has to follow SetImage.
        m_api.SetSourceResolution(72);
        m_api.Recognize(nullptr);
        QList<TextRegion> lines;
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        // The caller owns the iterator and each text it hands out, hence the smart pointers. It is
        // null when there are no results.
        if (it) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                int left = 0, top = 0, right = 0, bottom = 0;
                // In a do-while loop, continue jumps to the condition, so a line without text or
                // box is passed over and Next still moves on.
                if (!text || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                const QString line = QString::fromUtf8(text.get()).trimmed();
                // Tesseract counts y from the top, while regionFor is given a box measured from
                // the bottom edge. In an image 600 high, a line from top 100 to bottom 120 becomes
                // y 480 with height 20.
                if (!line.isEmpty())
                    lines.append(VisionOCRService::regionFor(
                        line, QRectF(left, gray.height() - bottom, right - left, bottom - top)));
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        // Frees the image and its results but keeps the model loaded for the next call.
        m_api.Clear();
        return lines;
    }

private:
    tesseract::TessBaseAPI m_api;
};

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty. With an
// even count it gives the upper of the two middle values: index 2 of four.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // At least one run, also when the argument is not a number and atoi gives 0, because median()
    // needs a value.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const bool verbose = argc > 2 && QByteArray(argv[2]) == "-v";
    // Only the diagrams whose name holds this text.
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const int quiet = addLogObserver([](const QString&) {});

    PlainPass plain;
    OcrTesseractRecognizer recognizer;
    VisionOCRService service(recognizer);

    auto runSet = [&](const char* title, const QList<Diagram>& diagrams) {
        std::printf("\n%s\n", title);
        std::printf("%-34s %9s %9s %6s %7s %9s   %-16s %9s %6s %7s\n", "diagram", "plain ms", "ours ms", "ratio",
                    "recall", "precision", "(plain: rec, pre)", "road ms", "ratio", "read ms");
        RecognitionScore total, plainTotal;
        double plainSum = 0, oursSum = 0, roadSum = 0, readSum = 0;
        for (const Diagram& diagram : diagrams) {
            if (!diagram.name.contains(only))
                continue;
            // The PNG is made before any timer starts, so encoding it is in none of the times.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            diagram.image.save(&buffer, "PNG");
            // All this extra work is done ahead of the timed loop, so the flag adds nothing to the
            // measured times.
            if (verbose) {
                const QString stem = QString(diagram.name).replace(' ', '-');
                diagram.image.save(QStringLiteral("/tmp/diagram-%1.png").arg(stem));
                const QImage gray = diagram.image.convertToFormat(QImage::Format_Grayscale8);
                QElapsedTimer planning;
                planning.start();
                const OcrPlanner::Plan plan = OcrPlanner::plan(gray);
                std::printf("    planning (nothing read yet): %.1f ms, mosaic %dx%d\n", msSince(planning),
                            plan.mosaic.width(), plan.mosaic.height());
                if (!plan.mosaic.isNull())
                    plan.mosaic.save(QStringLiteral("/tmp/mosaic-%1.png").arg(stem));
                for (const OcrPlanner::Spot& spot : plan.spots)
                    std::printf("    spot %s %d,%d %dx%d scale %.1f turned %.0f\n",
                                spot.kind == OcrPlanner::Kind::LightOnDark ? "light-on-dark" : "dark text", spot.area.x(),
                                spot.area.y(), spot.area.width(), spot.area.height(), spot.scale, spot.degrees);
                // These boxes are measured from the bottom edge, so y is turned back to count from
                // the top: 600 - 480 - 20 gives 100.
                for (const RecognizedText& line : recognizer.recognize(diagram.image))
                    std::printf("    read '%s' at %.0f,%.0f\n", qPrintable(line.text), line.box.x(),
                                diagram.image.height() - line.box.y() - line.box.height());
            }
            // Warm both up (model load, caches) before timing.
            plain.run(diagram.image);
            TextDetectionResult result = service.detectTextRegionsNow(png);
            QList<double> plainTimes, ourTimes, roadTimes, readTimes;
            QList<TextRegion> plainRegions;
            // The four measurements take turns within each run, so a spell in which the machine is
            // slow touches all of them and not just one. The regions of the last run are the ones
            // scored.
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer timer;
                timer.start();
                plainRegions = plain.run(diagram.image);
                plainTimes.append(msSince(timer));
                timer.restart();
                // Only the time is of use here. The recall and precision printed beside it come
                // from the regions the service returned for the PNG.
                recognizer.recognize(diagram.image);
                ourTimes.append(msSince(timer));
                timer.restart();
                result = service.detectTextRegionsNow(png);
                roadTimes.append(msSince(timer));
                timer.restart();
                IsolatedPictureReader::readWithin(png, VisionOCRService::recognitionPixels);
                readTimes.append(msSince(timer));
            }
            const RecognitionScore score = scoreRecognition(diagram, result.regions);
            total += score;
            const RecognitionScore plainScore = scoreRecognition(diagram, plainRegions);
            plainTotal += plainScore;
            // A median keeps one disturbed run out of the result: 79, 80, 81, 82 and 300 ms give
            // 81, where the mean would be 124.
            const double plainMs = median(plainTimes), oursMs = median(ourTimes), roadMs = median(roadTimes),
                         readMs = median(readTimes);
            plainSum += plainMs;
            oursSum += oursMs;
            roadSum += roadMs;
            readSum += readMs;
            // Both ratios are against the plain pass: with plain 100 ms, ours 120 and road 150,
            // they read 1.20 and 1.50.
            std::printf("%-34s %9.1f %9.1f %6.2f %7.3f %9.3f   (%.3f, %.3f)   %9.1f %6.2f %7.1f\n",
                        qPrintable(diagram.name), plainMs, oursMs, oursMs / plainMs, score.recall(), score.precision(),
                        plainScore.recall(), plainScore.precision(), roadMs, roadMs / plainMs, readMs);
            if (verbose) {
                for (const QString& missed : score.missed)
                    std::printf("    missed   %s\n", qPrintable(missed));
                for (const QString& spurious : score.spurious)
                    std::printf("    spurious %s\n", qPrintable(spurious));
                for (const QString& missed : plainScore.missed)
                    std::printf("    plain missed   %s\n", qPrintable(missed));
                for (const QString& spurious : plainScore.spurious)
                    std::printf("    plain spurious %s\n", qPrintable(spurious));
            }
        }
        // The ratios of the set are taken from the sums, so slow diagrams weigh more. Plain times
        // of 100 and 20 ms against ours of 100 and 40 give 140 / 120 = 1.17, not 1.50, the mean of
        // the two single ratios.
        std::printf("%-34s %9.1f %9.1f %6.2f %7.3f %9.3f   (%.3f, %.3f)   %9.1f %6.2f %7.1f\n", title, plainSum,
                    oursSum, oursSum / plainSum, total.recall(), total.precision(), plainTotal.recall(),
                    plainTotal.precision(), roadSum, roadSum / plainSum, readSum);
        std::printf("labels %d, found %d; regions %d, correct %d (goals: recall >= 0.95, precision >= 0.95, "
                    "ratio <= 1.5)\n",
                    total.labels, total.foundLabels, total.regions, total.correctRegions);
    };
    // As a user meets it: diagrams dropped one after another, 0.7 s apart
    // (time enough for the helpers started ahead to be ready), three rounds,
    // nothing warmed up per diagram; each road timed from the read to the
    // labels, and a plain pass timed the same way.
    auto spacedLikeAUser = [&](const char* title, const QList<Diagram>& diagrams) {
        // Plain sums over all rounds, with no median: a slow first call counts here, as it would
        // for the user.
        double plainSum = 0, roadSum = 0, readSum = 0, oursSum = 0;
        for (int round = 0; round < 3; ++round) {
            for (const Diagram& diagram : diagrams) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                diagram.image.save(&buffer, "PNG");
                QThread::msleep(700);
                QElapsedTimer timer;
                timer.start();
                service.detectTextRegionsNow(png);
                roadSum += msSince(timer);
                // Each timed step gets the same pause before it, and the timer restarts after the
                // pause, so the sleep is never counted.
                QThread::msleep(700);
                timer.restart();
                IsolatedPictureReader::readWithin(png, VisionOCRService::recognitionPixels);
                readSum += msSince(timer);
                QThread::msleep(700);
                timer.restart();
                plain.run(diagram.image);
                plainSum += msSince(timer);
                // The recognizer alone, on the picture already read.
                QThread::msleep(700);
                timer.restart();
                recognizer.recognize(diagram.image);
                oursSum += msSince(timer);
            }
        }
        // Dividing by 3 gives the time for one round of the set; the ratios need no division, as
        // both sums cover the same rounds. The read is divided by the number of diagrams too: 450
        // ms over three rounds of ten diagrams is 15 ms each.
        std::printf("%-34s plain %9.1f ms, road %9.1f ms, ratio %5.2f; ours %9.1f ms, ratio %5.2f; the helper's read "
                    "%.1f ms a diagram\n",
                    title, plainSum / 3, roadSum / 3, roadSum / plainSum, oursSum / 3, oursSum / plainSum,
                    readSum / 3 / double(diagrams.size()));
    };
    runSet("the drawn set", diagramFixtures());
    runSet("the uneven set", unevenDiagramFixtures());
    runSet("the textbook set", textbookDiagramFixtures());
    std::printf("\nspaced as a user drops them\n");
    // These sets run in full, whatever name filter was given. Four pauses of 0.7 s in three rounds
    // make 8.4 s of waiting for each diagram.
    spacedLikeAUser("the drawn set", diagramFixtures());
    spacedLikeAUser("the uneven set", unevenDiagramFixtures());
    spacedLikeAUser("the textbook set", textbookDiagramFixtures());
    removeLogObserver(quiet);
    return 0;
}
