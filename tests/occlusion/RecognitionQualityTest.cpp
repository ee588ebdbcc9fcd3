#include "AsyncWait.h"
#include "DiagramFixtures.h"
#include "OcclusionTestSupport.h"
#include "TestRegistry.h"

#include "base/Log.h"
#include "capture/VisionOCRService.h"
#include "platform/OcrPlanner.h"
#include "platform/OcrTesseractRecognizer.h"

#include <QPainter>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

class RecognitionQualityTest : public QObject {
    Q_OBJECT
private slots:
    // A floor against regressions of the label finder; speed is the
    // benchmark's business.
    void findsTheLabelsOfTheDiagramSet()
    {
        OcrTesseractRecognizer recognizer;
        VisionOCRService service(recognizer);
        const int quiet = addLogObserver([](const QString&) {});
        RecognitionScore total;
        for (const Diagram& diagram : diagramFixtures()) {
            const TextDetectionResult result = await(service.detectTextRegions(encoded(diagram.image)), 120000);
            const RecognitionScore score = scoreRecognition(diagram, result.regions);
            total += score;
            qInfo("%s: recall %.3f, precision %.3f", qPrintable(diagram.name), score.recall(), score.precision());
        }
        removeLogObserver(quiet);
        QVERIFY2(total.recall() >= 0.9, qPrintable(QStringLiteral("recall %1; missed: %2")
                                                       .arg(total.recall())
                                                       .arg(total.missed.join(", "))));
        QVERIFY2(total.precision() >= 0.9, qPrintable(QStringLiteral("precision %1; spurious: %2")
                                                          .arg(total.precision())
                                                          .arg(total.spurious.join(", "))));
    }

    void wordsLoseTheMarksOfLeaderLines_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("plain") << "Aorta" << "Aorta";
        QTest::newRow("quote from a line end") << "Petal’" << "Petal";
        QTest::newRow("opening quote") << "‘Sepal" << "Sepal";
        QTest::newRow("bar of a line") << "|Cornea|" << "Cornea";
        QTest::newRow("dashes only") << "_-——" << "";
        QTest::newRow("inner apostrophe kept") << "Broca's" << "Broca's";
        QTest::newRow("brackets kept") << "(a)" << "(a)";
        QTest::newRow("degrees kept") << "30°" << "30°";
    }

    void wordsLoseTheMarksOfLeaderLines()
    {
        QFETCH(QString, word);
        QFETCH(QString, cleaned);
        QCOMPARE(OcrTesseractRecognizer::cleanedWord(word), cleaned);
    }

    void shortReadingsNeedMoreCertainty_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("confidence");
        QTest::addColumn<bool>("kept");
        QTest::newRow("word, sure") << "Aorta" << 70.0f << true;
        QTest::newRow("word, unsure") << "Aorta" << 55.0f << false;
        QTest::newRow("grain, fairly sure") << "ee" << 75.0f << false;
        QTest::newRow("short label, very sure") << "A1" << 90.0f << true;
    }

    void shortReadingsNeedMoreCertainty()
    {
        QFETCH(QString, text);
        QFETCH(float, confidence);
        QFETCH(bool, kept);
        QCOMPARE(OcrTesseractRecognizer::believable({text, QRect(0, 0, 40, 12), confidence}), kept);
    }

    void plannerLooksAgainOnlyWhereNeeded()
    {
        QImage image(600, 300, QImage::Format_Grayscale8);
        image.fill(255);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont big("DejaVu Sans");
        big.setPixelSize(24);
        painter.setFont(big);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(20, 50), "Large label");
        painter.fillRect(QRect(300, 20, 200, 44), QColor(30, 30, 30));
        painter.setPen(Qt::white);
        painter.drawText(QPoint(312, 52), "Dark box");
        QFont small("DejaVu Sans");
        small.setPixelSize(10);
        painter.setFont(small);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(20, 200), "tiny caption");
        painter.end();

        const OcrPlanner::Plan plan = OcrPlanner::plan(image);
        QCOMPARE(plan.spots.size(), 2);
        QCOMPARE(plan.spots.at(0).kind, OcrPlanner::Kind::LightOnDark);
        QVERIFY(QRect(300, 20, 200, 44).contains(plan.spots.at(0).area));
        QCOMPARE(plan.spots.at(1).kind, OcrPlanner::Kind::DarkText);
        QVERIFY(plan.spots.at(1).area.contains(QRect(22, 193, 50, 6)));
        QVERIFY(plan.spots.at(1).scale >= 2.0);
        // Each spot has its own place in the mosaic, and boxes map back.
        QVERIFY(!plan.spots.at(0).slot.intersects(plan.spots.at(1).slot));
        const OcrPlanner::Spot& smallSpot = plan.spots.at(1);
        QCOMPARE(OcrPlanner::spotAt(plan, smallSpot.slot.adjusted(4, 4, -4, -4)), 1);
        QCOMPARE(OcrPlanner::toDiagram(smallSpot, smallSpot.slot), smallSpot.area);

        // What a first pass read well is not looked at again.
        QVERIFY(OcrPlanner::plan(image, {QRect(300, 20, 200, 44), QRect(15, 185, 80, 20)}).spots.isEmpty());
    }
};

CARDORA_TEST(RecognitionQualityTest)
#include "RecognitionQualityTest.moc"
