/*
 * Checks ImageOcclusionService, from its static helpers up to whole generateOcclusions runs. The
 * helpers for grouping pairs, merging regions, writing numbers, building mask SVGs and measuring
 * pictures are mostly driven by Qt Test data rows. The whole runs use an OcclusionRig, in which a
 * fake recognizer supplies text lines, a scripted validator answers the questions about pairs and
 * the media folder is temporary. Regions count y from the bottom of the picture while mask SVGs
 * count it from the top, so expected positions are flipped between the two.
 */
#include "AsyncWait.h"
#include "FakeTextRecognizer.h"
#include "LogCapture.h"
#include "OcclusionTestSupport.h"
#include "TestRegistry.h"

#include "ai/AIServiceError.h"
#include "capture/VisionOCRService.h"
#include "capture/VisionOCRServiceError.h"
#include "language_cards/ImageOcclusionError.h"
#include "language_cards/ImageOcclusionService.h"
#include "language_cards/MediaCacheService.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace cardora;
using namespace cardora::test;

using Group = ImageOcclusionService::Group;
using Pairs = QList<QPair<int, int>>;

// QTest::addColumn and QFETCH pass their values through Qt's meta-type system, which has to know
// these column types. The macro must stand outside any namespace, so it cannot move into the
// anonymous one below.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
// The opening is fixed to 600 by 400, so only masks made for that size can be compared with it.
// The comparison is by exact text, line breaks and attribute order included.
const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\" "
                                    "viewBox=\"0 0 600 400\">\n<g>");
const QString tail = QStringLiteral("</g>\n</svg>");

// Three labels of a 600x400 image: plain, slanted, and one whose tiny angle
// is no slant.
QList<TextRegion> threeLabels()
{
    // The numbers are x, y, width, height and, where given, the angle. The 0.1 of the last label
    // lies exactly on the limit up to which a mask gets no transform.
    return {label("Aorta", 100, 50, 80, 20), label("Left atrium", 10, 300, 50, 15, -45.0),
            label("Valve", 250, 120, 33, 11, 0.1)};
}
// A mask is its label grown by 3 on every side, with y flipped. Aorta at 100, 50, sized 80 by 20,
// gives x = 100 - 3 = 97, width = 80 + 6 = 86, y = 400 - 50 - 20 - 3 = 327 and height = 20 + 6 =
// 26. %1 takes the fill and %2 an extra attribute or nothing.
const QString rectA = QStringLiteral("<rect x=\"97.0\" y=\"327.0\" width=\"86.0\" height=\"26.0\" fill=\"%1\"%2/>");
// The rotation turns about the centre of the mask: 7 + 56 / 2 = 35 and 82 + 21 / 2 = 92.5. The
// angle keeps the sign it has in the label.
const QString rectB = QStringLiteral(
    "<rect x=\"7.0\" y=\"82.0\" width=\"56.0\" height=\"21.0\" fill=\"%1\" transform=\"rotate(-45.0 35.0 92.5)\"%2/>");
// Here y = 400 - 120 - 11 - 3 = 266.
const QString rectC = QStringLiteral("<rect x=\"247.0\" y=\"266.0\" width=\"39.0\" height=\"17.0\" fill=\"%1\"%2/>");
// Expected only on the mask of the label being asked about. The leading space separates it from
// the attribute before it.
const QString qshape = QStringLiteral(" class=\"qshape\"");

// Parses the document the way a reader of the mask files does: well-formed
// XML whose rects carry the given fills, and a renderable SVG.
QStringList fillsOf(const QString& svg)
{
    // Each failure is returned as a list holding just the reason, so the caller's comparison with
    // the expected fills fails and prints that reason.
    QStringList fills;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rect")) {
            fills.append(xml.attributes().value("fill").toString());
            if (xml.namespaceUri() != QLatin1String("http://www.w3.org/2000/svg"))
                return {"wrong namespace"};
        }
    }
    // A parse error also makes atEnd() true, so the loop ends quietly on broken XML and the error
    // has to be looked for afterwards.
    if (xml.hasError())
        return {"XML error: " + xml.errorString()};
    // Well-formed XML may still be no drawing, so Qt's SVG renderer has to accept the document
    // too.
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid())
        return {"not renderable"};
    return fills;
}

// Members are built from top to bottom and handed to later ones: the folder to the cache, the
// cache to the media, the recognizer to the OCR service, and so on up to the service under test.
// Reordering the declarations would pass on objects that do not exist yet.
struct OcclusionRig {
    QTemporaryDir folder;
    MediaCacheService cache{folder.path() + "/media"};
    TestMedia media{cache};
    FakeTextRecognizer recognizer;
    VisionOCRService ocr{recognizer};
    ScriptedGrouping grouping;
    ImageOcclusionService service{ocr, grouping.validator(), media};

    explicit OcclusionRig(QList<RecognizedText> found = {})
    {
        recognizer.results = std::move(found);
        // Thrown for a question whose scripted answer is std::nullopt.
        grouping.fail = [] { throw AIServiceError::missingAPIKey(); };
    }

    // entryList() is empty for a folder that does not exist, so this also works before anything
    // has been cached.
    QStringList cachedFiles() const { return QDir(cache.cacheDirectory()).entryList(QDir::Files); }
};

// Recognised lines in bottom-left pixels: three stacked lines at x 20 (every
// neighbouring pair a candidate) and one far away.
QList<RecognizedText> stackedLines()
{
    // Each line starts 18 below the one before and is 20 high, so neighbours overlap by 2.
    // Superior begins 300 - 284 = 16 above the top of cava, which is still close enough for that
    // pair to be asked about.
    return {{"Superior", QRectF(20, 300, 90, 20)},
            {"vena", QRectF(22, 282, 50, 20)},
            {"cava", QRectF(21, 264, 50, 20)},
            {"Aorta", QRectF(400, 100, 60, 16)}};
}
} // namespace

// A slot ending in _data fills the rows for the slot of the same name, which Qt Test then runs
// once per row. Every generateOcclusions run gets a new OcclusionRig, so no cached file or
// recorded question carries over from one run to the next.
class ImageOcclusionServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Each row lists pairs of label indices in the order they are confirmed, and the groups
    // expected after the last pair. Indices within a group are expected in ascending order.
    void grouping_data()
    {
        QTest::addColumn<Pairs>("confirmed");
        QTest::addColumn<QList<Group>>("groups");
        QTest::newRow("none") << Pairs{} << QList<Group>{};
        QTest::newRow("one pair") << Pairs{{0, 1}} << QList<Group>{{0, 1}};
        // 1 is already in {0, 1}, so the pair {1, 2} extends that group instead of starting
        // another.
        QTest::newRow("chained pairs") << Pairs{{0, 1}, {1, 2}} << QList<Group>{{0, 1, 2}};
        QTest::newRow("two separate") << Pairs{{0, 1}, {2, 3}} << QList<Group>{{0, 1}, {2, 3}};
        // Groups are never joined: both grow and then overlap.
        QTest::newRow("overlapping") << Pairs{{0, 3}, {1, 2}, {1, 3}} << QList<Group>{{0, 1, 3}, {1, 2, 3}};
        // The group already holds both indices, so confirming the pair again changes nothing.
        QTest::newRow("repeated pair") << Pairs{{0, 1}, {0, 1}} << QList<Group>{{0, 1}};
        // After three pairs the groups are {0, 1, 2} and {0, 2, 3}. The pair {1, 3} then fills
        // both up to {0, 1, 2, 3}, and equal groups must end up as one. The last two pairs add
        // nothing new.
        QTest::newRow("growing into an equal group") << Pairs{{0, 1}, {2, 3}, {0, 2}, {1, 3}, {0, 3}, {1, 2}}
                                                     << QList<Group>{{0, 1, 2, 3}};
    }

    void grouping()
    {
        QFETCH(Pairs, confirmed);
        QFETCH(QList<Group>, groups);
        QList<Group> built;
        // Each call takes the list built so far and returns the next one, so the order of pairs
        // matters. In the overlapping row {0, 3} and {1, 2} exist when {1, 3} arrives: the first
        // gains 1, the second gains 3, and the result is {0, 1, 3} and {1, 2, 3}.
        for (const auto& pair : confirmed)
            built = ImageOcclusionService::addConfirmedPair(built, pair.first, pair.second);
        QCOMPARE(built, groups);
    }

    // Merged groups come first, in group order, then the labels that no group holds. Texts within
    // a group are joined by spaces in index order, so {0, 1, 3} reads a b d.
    void finalListPutsMergedLabelsFirst()
    {
        const QList<TextRegion> recognized{label("a", 0, 40, 10, 10), label("b", 0, 20, 10, 10),
                                           label("c", 0, 0, 10, 10), label("d", 50, 50, 10, 10),
                                           label("e", 90, 90, 10, 10)};
        const QList<TextRegion> labels =
            ImageOcclusionService::finalLabels(recognized, {{0, 1, 3}, {1, 2, 3}});
        QStringList texts;
        for (const TextRegion& region : labels)
            texts.append(region.text);
        // A label in two groups is covered by both and never listed alone.
        QCOMPARE(texts, (QStringList{"a b d", "b c d", "e"}));
        // Without groups the list has to come back unchanged, order included.
        QCOMPARE(ImageOcclusionService::finalLabels(recognized, {}), recognized);
    }

    // An absent angle is left out of the mean and not counted as 0: -45 with none stays -45 and
    // does not become -22.5. With no angle at all the merged region still carries one, 0.0.
    void merging_data()
    {
        QTest::addColumn<std::optional<double>>("angle1");
        QTest::addColumn<std::optional<double>>("angle2");
        QTest::addColumn<double>("merged");
        QTest::newRow("one angle") << std::optional<double>(-45.0) << std::optional<double>() << -45.0;
        QTest::newRow("no angles") << std::optional<double>() << std::optional<double>() << 0.0;
        QTest::newRow("mean") << std::optional<double>(-10.0) << std::optional<double>(-20.0) << -15.0;
    }

    // The merged region is the upright box around both labels. Its right edge is max(160, 202) =
    // 202 and its top edge max(316, 298) = 316; the left and bottom edges are the smaller values,
    // 92 and 280.
    void merging()
    {
        QFETCH(std::optional<double>, angle1);
        QFETCH(std::optional<double>, angle2);
        QFETCH(double, merged);
        TextRegion upper = label("Left", 100, 300, 60, 16, angle1);
        // Set on one input so that the last check can show that merging drops the vertices.
        upper.vertices = QList<QMap<QString, double>>{{{"x", 1.0}, {"y", 2.0}}};
        const TextRegion lower = label("ventricle", 92, 280, 110, 18, angle2);
        const TextRegion region = ImageOcclusionService::mergeRegions({upper, lower});
        QCOMPARE(region.text, QStringLiteral("Left ventricle"));
        QCOMPARE(region.x, 92);
        QCOMPARE(region.y, 280);
        QCOMPARE(region.width, 110);  // 92 + 110 - 92
        QCOMPARE(region.height, 36);  // 300 + 16 - 280
        QCOMPARE(region.angle, std::optional<double>(merged));
        QVERIFY(!region.vertices.has_value());
    }

    // Whole values keep a .0, and the rows for 12345678 and 0.0001 rule out exponent notation.
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 97.0 << "97.0";
        QTest::newRow("half") << 150.5 << "150.5";
        QTest::newRow("negative") << -3.0 << "-3.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        // The sum is not the double nearest to 0.3, so the shortest text that reads back as the
        // same value needs 17 digits.
        QTest::newRow("shortest") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("large, no exponent") << 12345678.0 << "12345678.0";
        QTest::newRow("small, no exponent") << 0.0001 << "0.0001";
    }

    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ImageOcclusionService::svgNumber(value), text);
    }

    // The question and answer rows ask about index 1, the middle label. Hide all covers every
    // label in the question and lifts only the asked mask in the answer. Hide one covers just the
    // asked label, so its answer mask has no rect at all. The fills are listed separately so that
    // the parsed document is checked as well as its text.
    void masks_data()
    {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("fills");
        const QList<TextRegion> labels = threeLabels();
        const QString yellow = "#FFEBA2", gray = "#C0C0C0", red = "#FF7E7E", hideOneRed = "#FF0000";
        // The size is cut to a whole number and not rounded: 600.9 becomes 600 in both width and
        // viewBox.
        QTest::newRow("all labels")
            << ImageOcclusionService::makeAllMasksSVG(labels, 600.9, 400.0)
            << head + rectA.arg(yellow, "") + rectB.arg(yellow, "") + rectC.arg(yellow, "") + tail
            << QStringList{yellow, yellow, yellow};
        // The rects stay in label order. The asked one differs only by its red fill and the qshape
        // class.
        QTest::newRow("question, hide all")
            << ImageOcclusionService::makeQuestionMaskSVG(labels, 1, true, 600, 400)
            << head + rectA.arg(gray, "") + rectB.arg(red, qshape) + rectC.arg(gray, "") + tail
            << QStringList{gray, red, gray};
        QTest::newRow("question, hide one")
            << ImageOcclusionService::makeQuestionMaskSVG(labels, 1, false, 600, 400)
            << head + rectB.arg(hideOneRed, qshape) + tail << QStringList{hideOneRed};
        QTest::newRow("answer, hide all")
            << ImageOcclusionService::makeAnswerMaskSVG(labels, 1, true, 600, 400)
            << head + rectA.arg(gray, "") + rectC.arg(gray, "") + tail << QStringList{gray, gray};
        QTest::newRow("answer, hide one")
            << ImageOcclusionService::makeAnswerMaskSVG(labels, 1, false, 600, 400) << head + tail << QStringList{};
        // An empty body is allowed and leaves an empty group. Both sides are cut here, 400.7 to
        // 400 and 300.2 to 300.
        QTest::newRow("empty document")
            << ImageOcclusionService::makeOcclusionSVG("", 400.7, 300.2)
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                              "width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n<g></g>\n</svg>")
            << QStringList{};
    }

    void masks()
    {
        QFETCH(QString, svg);
        QFETCH(QString, expected);
        QFETCH(QStringList, fills);
        QCOMPARE(svg, expected);
        QCOMPARE(fillsOf(svg), fills);
    }

    // A transform appears only when the angle is more than 0.1 away from zero in either direction,
    // so 0.1 has none and 0.11 has one. The centre follows from the label at 100, 50, sized 80 by
    // 20: 100 + 40 = 140 and 400 - 50 - 10 = 340.
    void rotation_data()
    {
        QTest::addColumn<std::optional<double>>("angle");
        QTest::addColumn<QString>("part");
        QTest::newRow("absent") << std::optional<double>() << "";
        QTest::newRow("zero") << std::optional<double>(0.0) << "";
        QTest::newRow("0.1") << std::optional<double>(0.1) << "";
        QTest::newRow("-0.1") << std::optional<double>(-0.1) << "";
        QTest::newRow("0.11") << std::optional<double>(0.11) << " transform=\"rotate(0.11 140.0 340.0)\"";
        QTest::newRow("-45") << std::optional<double>(-45.0) << " transform=\"rotate(-45.0 140.0 340.0)\"";
        QTest::newRow("-21.55") << std::optional<double>(-21.55) << " transform=\"rotate(-21.55 140.0 340.0)\"";
    }

    void rotation()
    {
        QFETCH(std::optional<double>, angle);
        QFETCH(QString, part);
        const QString svg = ImageOcclusionService::makeAllMasksSVG({label("x", 100, 50, 80, 20, angle)}, 600, 400);
        QCOMPARE(svg, head + "<rect x=\"97.0\" y=\"327.0\" width=\"86.0\" height=\"26.0\" fill=\"#FFEBA2\"" + part
                          + "/>" + tail);
        QCOMPARE(fillsOf(svg), QStringList{"#FFEBA2"});
    }

    // The text holds characters that would break the XML if copied in unescaped. The mask must
    // carry only geometry and colour.
    void labelTextNeverReachesTheMask()
    {
        const QString svg = ImageOcclusionService::makeAllMasksSVG({label("<b>&\"", 1, 1, 5, 5)}, 10, 10);
        QVERIFY(!svg.contains("<b>"));
        QCOMPARE(fillsOf(svg), QStringList{"#FFEBA2"});
    }

    // A default QSize stands for no size; the slot below turns a missing result into the same
    // value, so both kinds of row share one comparison.
    void rasterImages_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("size");
        QImage photo(320, 200, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        QTest::newRow("png") << encoded(photo) << QSize(320, 200);
        QTest::newRow("jpeg") << encoded(photo, "JPG") << QSize(320, 200);
        QTest::newRow("svg drawing")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><text x=\"5\" "
                          "y=\"30\">Heart</text></svg>")
            << QSize();
        QTest::newRow("no image") << QByteArray("not an image") << QSize();
        // The 8 signature bytes and the 25-byte IHDR chunk fit into the first 40 bytes, so the
        // declared size is still readable. A picture without its pixel data must give no size all
        // the same.
        QTest::newRow("truncated png") << encoded(photo).left(40) << QSize();
        // The first half still holds the header with the size, so reading the header alone would
        // accept this picture. Noise compresses badly, which leaves plenty of pixel data to lose
        // in the cut.
        const QByteArray jpeg = encoded(noise(QSize(320, 200)), "JPG");
        QTest::newRow("jpeg cut in half") << jpeg.left(jpeg.size() / 2) << QSize();
        // 48 megapixels are still within the bound; the 20000x20000 header of the next slot is
        // not.
        QTest::newRow("8000x6000 photo") << largePicture("JPEG") << QSize(8000, 6000);
    }

    void rasterImages()
    {
        QFETCH(QByteArray, data);
        QFETCH(QSize, size);
        QCOMPARE(ImageOcclusionService::rasterImageSize(data).value_or(QSize()), size);
    }

    // Data that is no picture gives an empty result, while a picture past the bound throws, so
    // callers can tell the two apart.
    void aPicturePastTheBoundIsTooLargeNotInvalid()
    {
        const auto measure = [] { (void)ImageOcclusionService::rasterImageSize(pastTheBoundHeader()); };
        QVERIFY_THROWS_EXCEPTION(ImageOcclusionError, measure());
        // The call is repeated to read the kind and text from the caught error. Without the check
        // above, a call that threw nothing would skip the handler and the test would pass.
        try {
            measure();
        } catch (const ImageOcclusionError& error) {
            QCOMPARE(error.kind(), ImageOcclusionError::Kind::ImageTooLarge);
            QCOMPARE(error.description(), "Image too large to read: 20000x20000 pixels");
        }
    }

    // A photo past the bitmap Qt decodes whole is recognised from a copy of
    // at most 12 megapixels; its labels come back in the photo's own pixels,
    // where the masks go, and the photo is stored as it came.
    void aLargePictureIsRecognisedScaledAndItsLabelsMappedBack()
    {
        // Bottom-left pixels of the copy the recognizer is given.
        OcclusionRig rig({{"Aorta", QRectF(1000, 750, 200, 50)}, {"Valve", QRectF(3000, 2000, 150, 40)}});
        // 8000 by 6000 is 48 megapixels and the copy of 4000 by 3000 is exactly 12, so positions
        // are doubled on the way back: Aorta at 1000, 750, sized 200 by 50, becomes 2000, 1500,
        // sized 400 by 100.
        const QByteArray photo = largePicture("JPEG", QSize(8000, 6000));
        const auto result = await(rig.service.generateOcclusions(photo), 60000);
        QCOMPARE(rig.recognizer.lastImageSize, QSize(4000, 3000));
        QCOMPARE(result.imageSize, QSize(8000, 6000));
        QCOMPARE(result.regions.size(), 2);
        const TextRegion& aorta = result.regions.at(0);
        QCOMPARE(QRect(aorta.x, aorta.y, aorta.width, aorta.height), QRect(2000, 1500, 400, 100));
        const TextRegion& valve = result.regions.at(1);
        QCOMPARE(QRect(valve.x, valve.y, valve.width, valve.height), QRect(6000, 4000, 300, 80));
        QFile stored(rig.cache.cacheDirectory() + "/" + result.baseImageFilename);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), photo);
    }

    // The two lines lie far apart, so they form no candidate pair. Both come back as labels in the
    // order they were recognised.
    void withoutPairsNothingIsAsked()
    {
        OcclusionRig rig({{"Aorta", QRectF(400, 100, 60, 16)}, {"Valve", QRectF(20, 300, 70, 16)}});
        // The file name carries the time of the run in whole seconds, so it is checked against
        // readings taken before and after the run.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const auto result = await(rig.service.generateOcclusions(blankPng(600, 400)));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QVERIFY(rig.grouping.asked.isEmpty());
        QCOMPARE(result.regions.size(), 2);
        QCOMPARE(result.regions.at(0).text, "Aorta");
        QCOMPARE(result.regions.at(1).text, "Valve");

        const QRegularExpressionMatch name =
            QRegularExpression("^en_occlusion(\\d+)base_image\\.jpg$").match(result.baseImageFilename);
        QVERIFY2(name.hasMatch(), qPrintable(result.baseImageFilename));
        QVERIFY(name.captured(1).toLongLong() >= before && name.captured(1).toLongLong() <= after);
        QFile stored(rig.cache.cacheDirectory() + "/" + result.baseImageFilename);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), blankPng(600, 400)); // unchanged bytes
    }

    // The answers belong to the questions (0,1), (0,2) and (1,2), in that order.
    void pairsAreAskedInOrderWithRecognisedTexts_data()
    {
        QTest::addColumn<QList<std::optional<bool>>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("all no") << QList<std::optional<bool>>{false, false, false}
                                << QStringList{"Superior", "vena", "cava", "Aorta"};
        // (0,1) and (1,2): one group of three, joined in index order.
        QTest::newRow("chained") << QList<std::optional<bool>>{true, false, true}
                                 << QStringList{"Superior vena cava", "Aorta"};
        QTest::newRow("first only") << QList<std::optional<bool>>{true, false, false}
                                    << QStringList{"Superior vena", "cava", "Aorta"};
    }

    // In the chained row Superior and cava are joined although their own question is answered no,
    // because each is confirmed together with vena.
    void pairsAreAskedInOrderWithRecognisedTexts()
    {
        QFETCH(QList<std::optional<bool>>, answers);
        QFETCH(QStringList, texts);
        OcclusionRig rig(stackedLines());
        rig.grouping.answers = answers;
        const auto result = await(rig.service.generateOcclusions(blankPng(600, 400)));
        // Questions use the single recognised texts even after a yes: the third asks about vena,
        // not about Superior vena. All three are asked whatever the earlier answers were.
        QCOMPARE(rig.grouping.asked, (QList<QPair<QString, QString>>{
                                         {"Superior", "vena"}, {"Superior", "cava"}, {"vena", "cava"}}));
        QStringList found;
        for (const TextRegion& region : result.regions)
            found.append(region.text);
        QCOMPARE(found, texts);
    }

    // Each block breaks a different step, and awaitError names the error type expected from it.
    // Errors from the validator, the recognizer and the media folder keep their own types and are
    // not wrapped in ImageOcclusionError.
    void failuresStopTheRunAndCacheNothing()
    {
        // No text: nothing asked, nothing stored.
        {
            OcclusionRig rig;
            const auto error = awaitError<ImageOcclusionError>(rig.service.generateOcclusions(blankPng(60, 40)));
            QCOMPARE(error.kind(), ImageOcclusionError::Kind::NoLabelsFound);
            QCOMPARE(error.description(), "No text labels detected in image. Try a different image.");
            QVERIFY(rig.grouping.asked.isEmpty());
            QVERIFY(rig.cachedFiles().isEmpty());
        }
        // The second question fails: the third is never asked.
        {
            OcclusionRig rig(stackedLines());
            // The yes to the first question does not save the run: std::nullopt makes the second
            // one throw, and the picture is not stored.
            rig.grouping.answers = {true, std::nullopt, true};
            const auto error = awaitError<AIServiceError>(rig.service.generateOcclusions(blankPng(600, 400)));
            QCOMPARE(error.kind(), AIServiceError::Kind::missingAPIKey);
            QCOMPARE(rig.grouping.asked.size(), 2);
            QVERIFY(rig.cachedFiles().isEmpty());
        }
        // The recognizer's error passes unchanged.
        {
            OcclusionRig rig;
            rig.recognizer.failure = "engine missing";
            const auto error = awaitError<VisionOCRServiceError>(rig.service.generateOcclusions(blankPng(60, 40)));
            QCOMPARE(error.description(), "Vision OCR failed: engine missing");
        }
        // The media folder's error passes unchanged.
        {
            OcclusionRig rig(stackedLines());
            rig.media.failImages = true;
            const auto error = awaitError<PlatformError>(rig.service.generateOcclusions(blankPng(600, 400)));
            QCOMPARE(error.description(), "No space left on device");
        }
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the .moc include below has to stay after it
// and match the file name. Without it the meta-object code would be missing when linking.
CARDORA_TEST(ImageOcclusionServiceTest)
#include "ImageOcclusionServiceTest.moc"
