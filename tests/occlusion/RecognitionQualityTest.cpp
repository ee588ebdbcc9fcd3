/*
 * Runs label recognition over pictures whose label texts and places are known in advance. The
 * diagram tests encode an image, send it through the recognizer and a service, and score the
 * regions that come back against the truth. The other tests call the recognizer's word rules or
 * the planner directly, on literal values, a fixture or a small picture painted on the spot, so a
 * failure there points at one stage. Each test builds its own objects and shares no state with the
 * others, apart from the log observer that some of them add and must remove again.
 */
#include "AsyncWait.h"
#include "DiagramFixtures.h"
#include "OcclusionTestSupport.h"
#include "TestRegistry.h"

#include "base/Log.h"
#include "capture/VisionOCRService.h"
#include "language_cards/ImageOcclusionService.h"
#include "language_cards/MediaCacheService.h"
#include "platform/OcrPlanner.h"
#include "platform/modules/OcrTesseractRecognizer.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace cardora;
using namespace cardora::test;

// The rows below carry a QList of Diagram, and Qt derives the list's meta-type from that of its
// element.
Q_DECLARE_METATYPE(cardora::test::Diagram)

class RecognitionQualityTest : public QObject {
    Q_OBJECT
private slots:
    // A floor against regressions of the label finder; speed is the
    // benchmark's business.
    void findsTheLabelsOfTheDiagramSet_data()
    {
        // A row is a whole set, not one diagram, so the floor holds for the combined score: a weak
        // diagram can be made up for by better ones in its set. The line logged per diagram shows
        // which one pulled the total down.
        QTest::addColumn<QList<Diagram>>("diagrams");
        QTest::addColumn<double>("floor");
        QTest::newRow("drawn set") << diagramFixtures() << 0.9;
        // Shrunk, JPEG-compressed, boxed labels over photographs and noise.
        QTest::newRow("uneven set") << unevenDiagramFixtures() << 0.9;
        // Serif faces, white labels in dark boxes, a scaled JPEG, coloured
        // labels on a photograph.
        QTest::newRow("textbook set") << textbookDiagramFixtures() << 0.9;
    }

    void findsTheLabelsOfTheDiagramSet()
    {
        QFETCH(QList<Diagram>, diagrams);
        QFETCH(double, floor);
        OcrTesseractRecognizer recognizer;
        VisionOCRService service(recognizer);
        const int quiet = addLogObserver([](const QString&) {});
        RecognitionScore total;
        for (const Diagram& diagram : diagrams) {
            const TextDetectionResult result = await(service.detectTextRegions(encoded(diagram.image)), 120000);
            const RecognitionScore score = scoreRecognition(diagram, result.regions);
            // The sum also gathers the missed and spurious texts of the diagrams, which the
            // failure messages below print.
            total += score;
            qInfo("%s: recall %.3f, precision %.3f", qPrintable(diagram.name), score.recall(), score.precision());
        }
        // This has to come before the checks: a failed QVERIFY2 returns from the method at once,
        // and the observer would stay registered for the tests after it.
        removeLogObserver(quiet);
        QVERIFY2(total.recall() >= floor, qPrintable(QStringLiteral("recall %1; missed: %2")
                                                       .arg(total.recall())
                                                       .arg(total.missed.join(", "))));
        QVERIFY2(total.precision() >= floor, qPrintable(QStringLiteral("precision %1; spurious: %2")
                                                          .arg(total.precision())
                                                          .arg(total.spurious.join(", "))));
    }

    // A diagram past the bitmap Qt decodes whole (a drawn one enlarged to
    // 8000x5600) is read from a scaled copy: every label is found where it
    // stands in the diagram's own pixels, and each mask lies on its label.
    void aLargeDiagramIsMaskedInItsOwnPixels()
    {
        const Diagram drawn = diagramFixtures().first();
        const int factor = 8;
        Diagram large;
        large.name = drawn.name + QStringLiteral(", enlarged");
        large.image = drawn.image.scaled(drawn.image.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (TruthLabel label : drawn.labels) {
            // Corner and size are scaled separately because QRect's right and bottom edges are
            // inclusive. A box from x 10 to 109 is 100 wide and becomes 800 wide at x 80;
            // multiplying both edges would give 80 to 872, only 793 wide.
            label.box = QRect(label.box.topLeft() * factor, label.box.size() * factor);
            large.labels.append(label);
        }
        const QByteArray jpeg = encoded(large.image, "JPEG", 90);
        // Guards the premise of the test. In a 32-bit format 8000x5600 pixels take 179,200,000
        // bytes, above the 134,217,728 of this limit; if the first fixture shrank, the test would
        // stop here instead of passing without having used the scaled copy.
        QVERIFY(large.image.sizeInBytes() > qsizetype(128) * 1024 * 1024);

        OcrTesseractRecognizer recognizer;
        VisionOCRService ocr(recognizer);
        QTemporaryDir folder;
        MediaCacheService cache(folder.path());
        ImageOcclusionMedia media(cache);
        // With an empty script each question is answered false, so the unset fail callback is
        // never called.
        ScriptedGrouping grouping; // no labels belong together
        ImageOcclusionService service(ocr, grouping.validator(), media);
        const int quiet = addLogObserver([](const QString&) {});
        const ImageOcclusionService::Occlusions result = await(service.generateOcclusions(jpeg), 300000);
        removeLogObserver(quiet);
        // The size must be that of the full picture, because the regions are scored against the
        // enlarged truth boxes and the masks are laid out with this width and height.
        QCOMPARE(result.imageSize, large.image.size());
        const RecognitionScore score = scoreRecognition(large, result.regions);
        // Only completeness is asked for: spurious regions do not fail this test.
        QVERIFY2(score.foundLabels == score.labels, qPrintable(score.missed.join(", ")));

        QList<QRectF> masks;
        // The masks are read back from the finished SVG, so the check covers the coordinates as
        // written, not just the regions they were made from.
        QXmlStreamReader svg(ImageOcclusionService::makeAllMasksSVG(result.regions, result.imageSize.width(),
                                                                     result.imageSize.height()));
        while (!svg.atEnd()) {
            if (svg.readNext() == QXmlStreamReader::StartElement && svg.name() == QLatin1String("rect")) {
                // A missing attribute reads as 0, so a rect without a width or height becomes an
                // empty mask that contains no point and hides nothing.
                const auto number = [&svg](const char* name) { return svg.attributes().value(name).toDouble(); };
                masks.append(QRectF(number("x"), number("y"), number("width"), number("height")));
            }
        }
        for (const TruthLabel& label : large.labels) {
            const QPointF centre = QRectF(label.box).center();
            // The label's centre has to be covered, by whichever mask; how far a mask reaches
            // beyond the letters is left open.
            const bool hidden
                = std::any_of(masks.begin(), masks.end(), [&centre](const QRectF& mask) { return mask.contains(centre); });
            QVERIFY2(hidden, qPrintable(label.text));
        }
    }

    // Each spot of the closer look is read on its own: a dark box holding a
    // label of two lines gives both lines, each where it stands.
    void aDarkBoxOfTwoLinesGivesBothLines()
    {
        QImage image(500, 240, QImage::Format_RGB32);
        image.fill(QColor(235, 240, 245));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(25, 35, 70));
        painter.drawRoundedRect(QRect(60, 50, 200, 80), 6, 6);
        QFont font("DejaVu Sans");
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The two halves share rows 88 and 89, but the lines are centred near rows 70 and 108, so
        // the centre of a correctly placed box falls into one half only.
        const QRect upper(60, 50, 200, 40), lower(60, 88, 200, 40);
        painter.drawText(upper, Qt::AlignCenter, "Superior");
        painter.drawText(lower, Qt::AlignCenter, "vena cava");
        painter.end();

        OcrTesseractRecognizer recognizer;
        const int quiet = addLogObserver([](const QString&) {});
        const QList<RecognizedText> found = recognizer.recognize(image);
        removeLogObserver(quiet);
        QStringList texts;
        for (const RecognizedText& line : found) {
            texts.append(line.text);
            // Bottom-left origin back to the picture's rows.
            const QRectF box(line.box.x(), image.height() - line.box.y() - line.box.height(), line.box.width(),
                             line.box.height());
            // A text other than "Superior" is expected in the lower half, so a misread upper line
            // already fails here, with its reading as the message.
            QVERIFY2(QRectF(line.text == "Superior" ? upper : lower).contains(box.center()), qPrintable(line.text));
        }
        // Sorting makes the comparison independent of the order in which the lines were read; the
        // capital S comes before the small v.
        texts.sort();
        QCOMPARE(texts, (QStringList{"Superior", "vena cava"}));
    }

    // Marks are taken off at both ends of a word but not inside it, so "Broca's" keeps its
    // apostrophe. Brackets and the degree sign stay even at the end, since they belong to the
    // label. A word made of marks alone comes out empty.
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

    // The confidence needed depends on the text: "Aorta" is kept at 70, while "ee" is dropped even
    // at 75 and "A1" is kept at 90. The rows fix the rule only at these points; where between 55
    // and 70 a word starts to count is left open.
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
        // The rectangle is the same in each row, so only text and confidence can decide the
        // outcome.
        QCOMPARE(OcrTesseractRecognizer::believable({text, QRect(0, 0, 40, 12), confidence}), kept);
    }

    // A dark box on dark, noisy ground is no box of its own, and shrinking
    // dims its light letters below any fixed level.
    void plannerFindsLightLabelsInBoxesOnDarkGround()
    {
        // The picture is taken by its position, so reordering the uneven set breaks this test.
        const Diagram diagram = unevenDiagramFixtures().at(2);
        const QImage gray = diagram.image.convertToFormat(QImage::Format_Grayscale8);
        const OcrPlanner::Plan plan = OcrPlanner::plan(gray);
        for (const QString& name : {QStringLiteral("Troposphere"), QStringLiteral("Stratosphere")}) {
            const auto truth = std::find_if(diagram.labels.begin(), diagram.labels.end(),
                                            [&name](const TruthLabel& label) { return label.text == name; });
            // The lambda below dereferences this iterator, so a label renamed in the fixture has
            // to stop the test here.
            QVERIFY(truth != diagram.labels.end());
            // One spot must meet all three conditions at once: read as light on dark, covering the
            // label's centre, and enlarged at least twice, so that letters 8 pixels high are
            // looked at with 16 or more.
            const bool looked = std::any_of(plan.spots.begin(), plan.spots.end(), [&truth](const OcrPlanner::Spot& spot) {
                return spot.kind == OcrPlanner::Kind::LightOnDark && spot.area.contains(truth->box.center())
                       && spot.scale >= 2.0;
            });
            QVERIFY2(looked, qPrintable(name));
        }
    }

    // Light letters are marks; the lighter ground just outside their dark
    // box is not, though it is lighter than what lies around it too.
    void lightMarksAreLettersNotTheGroundBesideABox()
    {
        QImage image(400, 120, QImage::Format_Grayscale8);
        // The ground is 150, the box 30 and the letters 235, so the ground beside the box is 120
        // levels lighter than its dark neighbour and could pass for a mark by contrast alone.
        image.fill(150);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRect box(60, 40, 220, 40);
        painter.fillRect(box, QColor(30, 30, 30));
        QFont font("DejaVu Sans");
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(QColor(235, 235, 235));
        painter.drawText(box, Qt::AlignCenter, "Light label");
        painter.end();

        const QImage marks = OcrPlanner::lighterThanAround(image);
        // Counts the marked pixels of an area; a mark is a 0 byte in the returned image. The loops
        // include bottom() and right(), which are the last row and column inside a QRect.
        auto marked = [&marks](const QRect& area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += marks.constScanLine(y)[x] == 0 ? 1 : 0;
            return count;
        };
        // The inset keeps the rim of the box out of the count, so the marks have to come from the
        // letters.
        QVERIFY(marked(box.adjusted(4, 4, -4, -4)) > 100);
        // The strips are the six columns touching the box on either side, 54 to 59 and 280 to 285.
        // right() is 279 here, the last column inside, hence the + 1 below.
        QCOMPARE(marked(QRect(box.left() - 6, box.top(), 6, box.height())), 0);
        QCOMPARE(marked(QRect(box.right() + 1, box.top(), 6, box.height())), 0);
        // One row of letters, inside the box.
        const QList<QRect> rows = OcrPlanner::lightTextRows(image);
        QCOMPARE(rows.size(), 1);
        QVERIFY(box.contains(rows.first()));
    }

    // One picture holds the three cases: large dark text, white text in a dark box and a tiny
    // caption. It is planned with nothing read, with unsure readings, with sure ones and with the
    // stop flag set.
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

        const QRect largeLabel(20, 28, 140, 28), darkBox(300, 20, 200, 44), caption(20, 190, 70, 14);
        // Names each spot by polarity and place, so the plans can be compared as text: a
        // light-on-dark spot with its top at 30 and its left at 312 becomes "inverted box".
        // Sorting removes the planner's own order.
        auto spotsOf = [](const OcrPlanner::Plan& plan) {
            QStringList spots;
            for (const OcrPlanner::Spot& spot : plan.spots)
                spots.append(QStringLiteral("%1 %2").arg(spot.kind == OcrPlanner::Kind::LightOnDark ? "inverted" : "dark")
                                 .arg(spot.area.top() < 100 ? (spot.area.left() < 250 ? "large" : "box") : "caption"));
            std::sort(spots.begin(), spots.end());
            return spots;
        };
        // Nothing read yet: every label is looked at.
        const OcrPlanner::Plan plan = OcrPlanner::plan(image);
        QCOMPARE(spotsOf(plan), (QStringList{"dark caption", "dark large", "inverted box"}));
        for (int i = 0; i < plan.spots.size(); ++i) {
            const OcrPlanner::Spot& spot = plan.spots.at(i);
            if (spot.area.top() > 100) {
                // The caption's baseline is row 200, so rows 193 to 198 run through its letters;
                // the spot may be larger but must not cut into them.
                QVERIFY(spot.area.contains(QRect(22, 193, 50, 6)));
                QVERIFY(spot.scale >= 2.0); // tiny text is enlarged
                // Its place in the mosaic maps back onto the diagram.
                QCOMPARE(OcrPlanner::spotAt(plan, spot.slot.adjusted(4, 4, -4, -4)), i);
                // The full slot has to give back exactly the spot's area, although the slot holds
                // the enlarged text.
                QCOMPARE(OcrPlanner::toDiagram(spot, spot.slot), spot.area);
            } else if (spot.kind == OcrPlanner::Kind::LightOnDark) {
                QVERIFY(darkBox.contains(spot.area));
            }
        }
        // A label read at all is not read again, unless it is tiny and the
        // reading unsure; a sure reading is never repeated.
        QCOMPARE(spotsOf(OcrPlanner::plan(image, {}, {largeLabel, darkBox, caption})), QStringList{"dark caption"});
        // The second argument takes the areas of sure readings and the third those of unsure ones.
        // The same three rectangles leave the caption to do as unsure readings and nothing as sure
        // ones.
        QVERIFY(OcrPlanner::plan(image, {largeLabel, darkBox, caption}).spots.isEmpty());
        // Stopped (a quit), the planner gives up at its next row: nothing planned.
        const std::atomic<bool> stop{true};
        // The flag is set before the call, so the outcome does not depend on threads or timing.
        const OcrPlanner::Plan stopped = OcrPlanner::plan(image, {}, {}, &stop);
        QVERIFY(stopped.spots.isEmpty());
        QVERIFY(stopped.mosaic.isNull());
    }
};

CARDORA_TEST(RecognitionQualityTest)
#include "RecognitionQualityTest.moc"
