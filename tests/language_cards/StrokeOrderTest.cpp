/*
 * Checks stroke-order diagrams from the character documents down to the bytes of the stored SVG.
 * The tests that generate a diagram let StrokeOrderService fetch from a local CharacterServer and
 * store through a MediaCacheService, then read the file back by the returned name. The others call
 * the service's static steps directly: parsing, drawing, filtering text, finding a start point,
 * and formatting numbers, names and URLs. Expected drawings are written out literally, so a change
 * in spacing, rounding or element order fails here.
 */
#include "AsyncWait.h"
#include "CharacterServer.h"
#include "FileBytes.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"

#include "base/Errors.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/StrokeOrderError.h"
#include "language_cards/StrokeOrderService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

// Lets a StubResponse be a column of test data. The macro specialises a Qt template, so it has to
// stand outside the namespaces and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(cardora::test::StubResponse)

namespace {

// Nested arrays from JSON text: braces around a single QJsonArray copy it
// with one compiler and wrap it with another.
QJsonArray jsonArray(const QByteArray& text)
{
    // Text that does not parse yields an empty array rather than an error, so a typo in a literal
    // would quietly turn a row into one without medians.
    return QJsonDocument::fromJson(text).array();
}

const QString svgHead400 = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400.0 400.0\" width=\"400.0\" height=\"400.0\" "
    "style=\"background-color: #ffffff;\">");

// The expected circle and number for one stroke. The coordinates come in as text so that the
// expected digits are exact and do not depend on the number formatting under test.
QString badge(const QString& cx, const QString& cy, const QString& colour, int number)
{
    return QStringLiteral("\n<circle cx=\"%1\" cy=\"%2\" r=\"16\" fill=\"white\" opacity=\"0.9\" stroke=\"%3\" "
                          "stroke-width=\"2\"/>\n<text x=\"%1\" y=\"%2\" font-family=\"Arial, sans-serif\" "
                          "font-size=\"22\" font-weight=\"bold\" fill=\"%3\" text-anchor=\"middle\" "
                          "dominant-baseline=\"central\">%4</text>")
        .arg(cx, cy, colour)
        .arg(number);
}

} // namespace

// The tests that use the media member share one folder, where earlier diagrams remain. Tests that
// count files therefore make a folder of their own.
class StrokeOrderTest : public QObject {
    Q_OBJECT
    QTemporaryDir media;

private slots:
    void oneCharacterWithoutMediansIsDrawnByteExact()
    {
        CharacterServer cdn;
        // The second outline has no whitespace after its move command: no badge,
        // and the third keeps its own number.
        cdn.serve("人", {{"strokes", strokes({"M 10 20 L 30 40", "M10,20 L 1 1", "m 5.5,7 z"})}});
        MediaCacheService cache(media.path());
        StrokeOrderService service(cdn.server.url(), cache);

        const QString name = await(service.generateStrokeOrder("人"));

        QVERIFY2(QRegularExpression("^stroke_人_[0-9A-F]{8}\\.svg$").match(name).hasMatch(), qPrintable(name));
        // A 400 cell with a margin of 40 leaves 320, and 320 / 1000 gives the default scale 0.32.
        // The y scale is negative because the outlines count upwards and SVG counts downwards. The
        // first badge, for the point 10 20, is thus at 40 + 10 * 0.32 = 43.2 and 360 - 20 * 0.32 =
        // 353.6.
        const QString expected = svgHead400
            + "\n<g transform=\"translate(40.0, 360.0) scale(0.32, -0.32)\">"
              "\n<path d=\"M 10 20 L 30 40\" fill=\"#FF6B6B\" stroke=\"none\"/>"
              "\n<path d=\"M10,20 L 1 1\" fill=\"#4ECDC4\" stroke=\"none\"/>"
              "\n<path d=\"m 5.5,7 z\" fill=\"#45B7D1\" stroke=\"none\"/>"
              "\n</g>"
            + badge("43.2", "353.6", "#FF6B6B", 1) + badge("41.76", "357.76", "#45B7D1", 3) + "\n</svg>";
        QCOMPARE(QString::fromUtf8(readFile(QDir(media.path()).filePath(name))), expected);
        QCOMPARE(cdn.requestedCharacters(), QStringList{"人"});
    }

    void twoCharactersAreDrawnSideBySideByteExact()
    {
        CharacterServer cdn;
        // Medians spanning x 30..930 and y 0..950 give the extent; the badge
        // comes from the first median point, not from the outline.
        cdn.serve("你", {{"strokes", strokes({"M 1 1"})},
                         {"medians", jsonArray("[[[30, 950], [930, 0]]]")}});
        cdn.serve("好", {{"strokes", strokes({"M 10 20 L 30 40"})}});
        MediaCacheService cache(media.path());
        StrokeOrderService service(cdn.server.url(), cache);

        const QString name = await(service.generateStrokeOrder("你好"));

        // The medians span 900 by 950, so the height decides the scale: 320 / 950 = 0.3368. The
        // drawing is then about 303.16 wide; centring it starts it at 48.42, and taking off the
        // left edge, 30 * 0.3368, gives the translation 38.32. The second cell begins at 420, a
        // cell of 400 and a gap of 20, hence the total width 820. The blanks and line breaks
        // around each path differ from those of a single drawing and belong to the expected bytes.
        const QString expected = QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 820.0 400.0\" width=\"820.0\" height=\"400.0\" "
            "style=\"background-color: #ffffff;\">\n"
            "\n<g transform=\"translate(38.31578947368422, 360.0) scale(0.3368421052631579, -0.3368421052631579)\">"
            "    \n    <path d=\"M 1 1\" fill=\"#FF6B6B\" stroke=\"none\"/>"
            "\n</g>")
            + badge("48.42105263157896", "40.0", "#FF6B6B", 1)
            + "\n<g transform=\"translate(460.0, 360.0) scale(0.32, -0.32)\">"
              "    \n    <path d=\"M 10 20 L 30 40\" fill=\"#FF6B6B\" stroke=\"none\"/>"
              "\n</g>"
            + badge("463.2", "353.6", "#FF6B6B", 1) + "\n</svg>";
        QCOMPARE(QString::fromUtf8(readFile(QDir(media.path()).filePath(name))), expected);
        // The characters are requested in text order, which is also their order from left to
        // right.
        QCOMPARE(cdn.requestedCharacters(), (QStringList{"你", "好"}));
    }

    void placementFollowsBoundsThenMediansThenDefault_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<double>("cellLeft");
        QTest::addColumn<QString>("transform");
        const QJsonArray medians = jsonArray("[[[30, 0], [930, 950]]]");
        QTest::newRow("no medians, no bounds") << QJsonObject{{"strokes", strokes({})}} << 0.0
                                               << "translate(40.0, 360.0) scale(0.32, -0.32)";
        // The smaller of 320 / 800 and 320 / 600 is taken, so the scale is 0.4. The height becomes
        // 240, which leaves 80 to share above and below, and the baseline lies at 40 + 40 + 240 =
        // 320. Were the medians used, the scale would be 0.3368.
        QTest::newRow("bounds win over medians")
            << QJsonObject{{"strokes", strokes({})}, {"medians", medians},
                           {"bounds", QJsonObject{{"width", 800}, {"height", 600}}}}
            << 0.0 << "translate(40.0, 320.0) scale(0.4, -0.4)";
        QTest::newRow("extent of the medians")
            << QJsonObject{{"strokes", strokes({})}, {"medians", medians}} << 0.0
            << "translate(38.31578947368422, 360.0) scale(0.3368421052631579, -0.3368421052631579)";
        // The value 1.0 only selects the second cell; it is no coordinate. The transform is that
        // of the row above moved right by 420.
        QTest::newRow("second cell of a row")
            << QJsonObject{{"strokes", strokes({})}, {"medians", medians}} << 1.0
            << "translate(458.3157894736842, 360.0) scale(0.3368421052631579, -0.3368421052631579)";
        QTest::newRow("bounds without height count as none")
            << QJsonObject{{"strokes", strokes({})}, {"bounds", QJsonObject{{"width", 800}}}} << 0.0
            << "translate(40.0, 360.0) scale(0.32, -0.32)";
        QTest::newRow("malformed medians count as none")
            << QJsonObject{{"strokes", strokes({})}, {"medians", jsonArray("[[\"x\"]]")}} << 0.0
            << "translate(40.0, 360.0) scale(0.32, -0.32)";
    }

    void placementFollowsBoundsThenMediansThenDefault()
    {
        QFETCH(QJsonObject, document);
        QFETCH(double, cellLeft);
        QFETCH(QString, transform);
        // Going through the parser, rather than filling the struct by hand, makes the rows cover
        // how missing or malformed medians and bounds are read as well.
        const CharacterStrokeData data
            = StrokeOrderService::parseCharacterDocument(QJsonDocument(document).toJson(QJsonDocument::Compact));
        QString svg;
        if (cellLeft == 0) {
            svg = StrokeOrderService::buildSingleSVG(data);
        } else {
            svg = StrokeOrderService::buildCombinedSVG({{"一", data}, {"二", data}});
            // Both cells hold the same data, so everything before the end of the first group is
            // cut off. Otherwise the search below could be met by the first cell.
            svg = svg.mid(svg.indexOf("</g>"));
        }
        QVERIFY2(svg.contains("<g transform=\"" + transform + "\">"), qPrintable(svg));
    }

    // There are eight colours: index 7 has the last one and index 8 starts over with the first.
    // The badge takes its stroke's colour but keeps counting, so the ninth shows 9 in the first
    // colour. Its outline starts at 80 1, which puts it at 40 + 25.6 = 65.6 and 360 - 0.32 =
    // 359.68.
    void paletteRestartsAtTheNinthStroke()
    {
        CharacterStrokeData nine;
        for (int i = 0; i < 9; ++i)
            nine.strokes << QStringLiteral("M %1 1").arg(i * 10);
        const QString svg = StrokeOrderService::buildSingleSVG(nine);
        const QStringList paths = svg.split('\n').filter("<path");
        QCOMPARE(paths.size(), 9);
        QVERIFY(paths.at(7).contains("fill=\"#85C1E2\""));
        QVERIFY(paths.at(8).contains("fill=\"#FF6B6B\""));
        QVERIFY(svg.contains("stroke=\"#FF6B6B\" stroke-width=\"2\"/>\n<text x=\"65.6\" y=\"359.68\""));
        QVERIFY(svg.contains("fill=\"#FF6B6B\" text-anchor=\"middle\" dominant-baseline=\"central\">9</text>"));
    }

    void pathDataFromTheNetworkCannotBreakOutOfItsAttribute()
    {
        CharacterStrokeData data;
        // The first outline contains a quote that would end the d attribute if written as it is.
        // Escaped, the whole text remains the value of that one attribute, and the next stroke
        // still gets the second colour.
        data.strokes << "M 1 2\"/><script>alert('x')</script><path d=\"" << "M 3 4 Q 5 6 7 8 Z";
        const QString svg = StrokeOrderService::buildSingleSVG(data);
        QVERIFY(!svg.contains("<script>"));
        QVERIFY(svg.contains("<path d=\"M 1 2&quot;/&gt;&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt;&lt;path "
                             "d=&quot;\" fill=\"#FF6B6B\""));
        // Real outlines are written as they came.
        QVERIFY(svg.contains("<path d=\"M 3 4 Q 5 6 7 8 Z\" fill=\"#4ECDC4\" stroke=\"none\"/>"));
    }

    // Without strokes or medians the default scale applies, and neither paths nor badges are
    // written; the result is still a complete SVG.
    void anEmptyStrokeListGivesAnEmptyGroup()
    {
        const QString svg = StrokeOrderService::buildSingleSVG(CharacterStrokeData{});
        QCOMPARE(svg, svgHead400 + "\n<g transform=\"translate(40.0, 360.0) scale(0.32, -0.32)\">\n</g>\n</svg>");
    }

    // An HTTP failure is described by its status, while valid JSON of the wrong shape gives one
    // general description, whichever part is wrong.
    void failuresOfOneCharacterEndTheWholeDiagram_data()
    {
        QTest::addColumn<StubResponse>("secondAnswer");
        QTest::addColumn<QString>("description");
        QTest::newRow("404") << StubResponse::text("Not Found", 404) << "API error (404)";
        QTest::newRow("JSON array") << StubResponse::json(QJsonArray{1, 2})
                                    << "Failed to generate stroke order image";
        QTest::newRow("strokes missing") << StubResponse::json(QJsonObject{{"medians", QJsonArray{}}})
                                         << "Failed to generate stroke order image";
        QTest::newRow("strokes not text") << StubResponse::json(QJsonObject{{"strokes", QJsonArray{1}}})
                                          << "Failed to generate stroke order image";
    }

    void failuresOfOneCharacterEndTheWholeDiagram()
    {
        QFETCH(StubResponse, secondAnswer);
        QFETCH(QString, description);
        QTemporaryDir folder;
        CharacterServer cdn;
        // The first character is answered properly and only the second fails, so the empty folder
        // at the end shows that no partial diagram is stored.
        cdn.serve("你", {{"strokes", strokes({"M 1 1"})}});
        cdn.documents.insert("好", secondAnswer);
        MediaCacheService cache(folder.path());
        StrokeOrderService service(cdn.server.url(), cache);

        const auto error = awaitError<StrokeOrderError>(service.generateStrokeOrder("你好"));
        QCOMPARE(error.description(), description);
        // Only the HTTP failure carries a status to compare; the description tells the rows apart.
        if (description.startsWith("API"))
            QCOMPARE(error.statusCode(), 404);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }

    // Here the body does not parse at all, unlike the JSON array in the table above, and the
    // expected error type is PlatformError. The test calls fetchCharacterData itself, without the
    // drawing and storing around it.
    void aBodyThatIsNoJsonPassesTheParserErrorOn()
    {
        CharacterServer cdn;
        cdn.documents.insert("人", StubResponse::text("<html>"));
        MediaCacheService cache(media.path());
        StrokeOrderService service(cdn.server.url(), cache);
        (void)awaitError<PlatformError>(service.fetchCharacterData("人"));
    }

    void emptyTextIsRejectedWithoutARequest()
    {
        CharacterServer cdn;
        MediaCacheService cache(media.path());
        StrokeOrderService service(cdn.server.url(), cache);
        const auto error = awaitError<StrokeOrderError>(service.generateStrokeOrder(""));
        QCOMPARE(error.kind(), StrokeOrderError::Kind::InvalidInput);
        QVERIFY(error.description().startsWith("Invalid input: "));
        QCOMPARE(cdn.server.requestCount(), 0);
    }

    void japaneseWordsAreDrawnFromTheirKanjiOnly()
    {
        CharacterServer cdn;
        cdn.serve("食", {{"strokes", strokes({"M 1 1"})}});
        cdn.serve("物", {{"strokes", strokes({"M 1 1"})}});
        MediaCacheService cache(media.path());
        StrokeOrderService service(cdn.server.url(), cache);

        // The kana is removed before the diagram is asked for; the service is handed two
        // characters and requests exactly those.
        const QString kanji = StrokeOrderService::extractCJKCharacters("食べ物");
        QCOMPARE(kanji, "食物");
        const QString name = await(service.generateStrokeOrder(kanji));
        QVERIFY(name.startsWith("stroke_食物_"));
        QCOMPARE(cdn.requestedCharacters(), (QStringList{"食", "物"}));
    }

    // The rows mark the upper edge of the range: U+9FAF is kept and U+9FB0 is dropped, as is
    // U+3400 from below. Text of kana alone leaves an empty string, which generateStrokeOrder
    // rejects as invalid input.
    void kanjiFilterKeepsOnlyTheUnifiedBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("verb with kana") << "食べる" << "食";
        QTest::newRow("kana only") << "ひらがな" << "";
        QTest::newRow("last of the block stays") << QString(QChar(0x9FAF)) << QString(QChar(0x9FAF));
        QTest::newRow("past the block") << QString(QChar(0x9FB0)) << "";
        QTest::newRow("extension A") << QString(QChar(0x3400)) << "";
        QTest::newRow("mixed") << "Go 漢字!" << "漢字";
    }

    void kanjiFilterKeepsOnlyTheUnifiedBlock()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(StrokeOrderService::extractCJKCharacters(text), kept);
    }

    // A start point needs M or m, white space after it, and two unsigned numbers with at most one
    // dot each. Outlines that miss this give no point, and a stroke without medians then gets no
    // badge.
    void startPointOfAnOutline_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QPointF>("point");
        QTest::newRow("spaces") << "M 10 20 L 1 1" << true << QPointF(10, 20);
        QTest::newRow("comma") << "m 5.5,7 z" << true << QPointF(5.5, 7);
        QTest::newRow("no space after the letter") << "M10,20" << false << QPointF();
        QTest::newRow("sign") << "M -1 2" << false << QPointF();
        QTest::newRow("two dots") << "M 1.2.3 4" << false << QPointF();
        QTest::newRow("other command") << "L 1 2" << false << QPointF();
    }

    void startPointOfAnOutline()
    {
        QFETCH(QString, path);
        QFETCH(bool, found);
        QFETCH(QPointF, point);
        const auto start = StrokeOrderService::extractFirstPoint(path);
        QCOMPARE(start.has_value(), found);
        // The optional may be read only when a point was found; the default points in the other
        // rows are not compared.
        if (found)
            QCOMPARE(*start, point);
    }

    // Whole numbers keep a ".0", as the viewBox above shows, and others get the fewest digits that
    // read back as the same double.
    void numbersAreShortestWithAFraction_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integral") << 400.0 << "400.0";
        QTest::newRow("fraction") << 0.32 << "0.32";
        QTest::newRow("long") << 38.31578947368422 << "38.31578947368422";
        QTest::newRow("negative") << -2.5 << "-2.5";
    }

    void numbersAreShortestWithAFraction()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(StrokeOrderService::svgNumber(value), text);
    }

    void diagramNamesStayOneFileName()
    {
        QCOMPARE(StrokeOrderService::diagramFileName("你好", "3F2A9C1B"), "stroke_你好_3F2A9C1B.svg");
        // Slashes, the backslash and the NUL are removed, while dots stay: the text becomes
        // "..abcd", which inside the prefix and suffix is an ordinary part of one file name.
        const QString odd = StrokeOrderService::diagramFileName(QString("../a/b\\c") + QChar(0) + "d", "ABCDEF01");
        QCOMPARE(odd, "stroke_..abcd_ABCDEF01.svg");
        // A slash in the text is fetched as one path segment of its own.
        QCOMPARE(StrokeOrderService::characterUrl(QUrl("https://cdn.example"), "/").toString(QUrl::FullyEncoded),
                 "https://cdn.example/npm/hanzi-writer-data@latest/%2F.json");
        // The trailing slash of the base does not double the one before npm, and the character is
        // percent-encoded as its UTF-8 bytes.
        QCOMPARE(StrokeOrderService::characterUrl(QUrl("https://cdn.example/"), "你").toString(QUrl::FullyEncoded),
                 "https://cdn.example/npm/hanzi-writer-data@latest/%E4%BD%A0.json");
        QVERIFY(!StrokeOrderService::characterUrl(QUrl(), "你").isValid());
    }

    // The same text and the same document give two names, because the eight hex digits differ, so
    // the second diagram does not overwrite the first.
    void everyGenerationStoresANewFile()
    {
        QTemporaryDir folder;
        CharacterServer cdn;
        cdn.serve("人", {{"strokes", strokes({"M 1 1"})}});
        MediaCacheService cache(folder.path());
        StrokeOrderService service(cdn.server.url(), cache);
        const QString first = await(service.generateStrokeOrder("人"));
        const QString second = await(service.generateStrokeOrder("人"));
        QVERIFY(first != second);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }
};

CARDORA_TEST(StrokeOrderTest)
#include "StrokeOrderTest.moc"
