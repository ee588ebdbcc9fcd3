/*
 * Tests the step that takes links to the outside out of an SVG, first by itself and then through
 * PictureReader. Small helpers build the input: drawing() wraps a fragment in an svg element,
 * dataUrl() makes an embedded picture and gzipped() packs the result as SVGZ. The first cases look
 * at the bytes that come back, counting what is left with imagesIn(); the last one draws the
 * picture and looks at its pixels.
 */
#include "TestRegistry.h"

#include "EncodedImages.h"

#include "base/PictureReader.h"
#include "base/PictureWire.h"
#include "base/SvgOutsideReferences.h"

#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <zlib.h>

using namespace cardora;
using namespace cardora::test;

namespace {

// Packs plain, fed in repeats times over, as one gzip stream. Only one copy of the input is held,
// so a stream that inflates to a huge size can be made with little memory.
QByteArray gzipped(const QByteArray& plain, qint64 repeats = 1)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own;
    // level 1 is the fastest, which counts for the large row.
    deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray packed;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (qint64 round = 0; round < repeats; ++round) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
        stream.avail_in = uInt(plain.size());
        // Only the last round finishes the stream: with 3 repeats, rounds 0 and 1 pass Z_NO_FLUSH
        // and round 2 passes Z_FINISH.
        const int flush = round + 1 == repeats ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            status = deflate(&stream, flush);
            // The chunk's size less the room left is what this call wrote. A full chunk means more
            // output may be waiting, so the loop goes round again; in the last round it also goes
            // on until zlib reports the end of the stream.
            packed.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return packed;
}

QByteArray solidPng(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image);
}

QByteArray dataUrl(QColor colour)
{
    return "data:image/png;base64," + solidPng(colour).toBase64();
}

QByteArray drawing(const QByteArray& inside)
{
    // 300 by 100 pixels over a view box of 30 by 10: one unit of the drawing is 10 pixels.
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "width='300' height='100' viewBox='0 0 30 10'>"
         + inside + "</svg>";
}

// The <image> elements and instructions the SVG reader would see.
int imagesIn(const QByteArray& svg)
{
    QXmlStreamReader reader(svg);
    // With namespace processing off, a prefix that was never declared is no error.
    reader.setNamespaceProcessing(false);
    int images = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if ((reader.isStartElement() && reader.name() == u"image")
            || reader.tokenType() == QXmlStreamReader::ProcessingInstruction)
            ++images;
    }
    // -1 matches no row's count, so a removal that leaves broken XML fails even where 0 images are
    // expected.
    return reader.hasError() ? -1 : images;
}

} // namespace

// A drawing from outside is drawn from its own bytes: every link out of it
// is taken out before Qt's reader, which would open it, sees it; what it
// holds itself is drawn as before.
class SvgOutsideReferencesTest : public QObject {
    Q_OBJECT
private slots:
    void onlyLinksOutsideAreTakenOut_data()
    {
        // The rows give a fragment for drawing() and the number of images and instructions that
        // must be left in it.
        QTest::addColumn<QByteArray>("inside");
        QTest::addColumn<int>("kept");
        const QByteArray png = dataUrl(Qt::green);
        QTest::newRow("absolute path") << QByteArray("<image href='/home/someone/private.png' width='5' height='5'/>") << 0;
        QTest::newRow("file: URL") << QByteArray("<image xlink:href='file:///home/someone/private.png' width='5' height='5'/>") << 0;
        QTest::newRow("relative path") << QByteArray("<image xlink:href='private.png' width='5' height='5'/>") << 0;
        QTest::newRow("parent folder") << QByteArray("<image href='../../.ssh/id.png' width='5' height='5'/>") << 0;
        QTest::newRow("http") << QByteArray("<image href='http://example.org/a.png' width='5' height='5'/>") << 0;
        QTest::newRow("upper-case DATA:") << QByteArray("<image href='DATA:/home/someone/private.png'/>") << 0;
        QTest::newRow("empty") << QByteArray("<image href=''/>") << 0;
        QTest::newRow("data: href") << "<image href='" + png + "' width='5' height='5'/>" << 1;
        QTest::newRow("data: xlink:href") << "<image xlink:href='" + png + "' width='5' height='5'/>" << 1;
        // One link is the drawing's own and the other leads out: the whole element goes, not just
        // the one attribute.
        QTest::newRow("data: xlink:href, path href") << "<image xlink:href='" + png + "' href='/etc/passwd'/>" << 0;
        // Neither prefix is the usual one, and l is bound to an unrelated namespace, so matching
        // on the literal text "xlink:href" would miss this link.
        QTest::newRow("another prefix") << QByteArray("<svg:image xmlns:svg='http://www.w3.org/2000/svg' "
                                                      "l:href='/home/someone/private.png' xmlns:l='urn:x'/>")
                                       << 0;
        QTest::newRow("in <pattern>") << QByteArray("<defs><pattern id='p' width='5' height='5'>"
                                                    "<image href='/home/someone/private.png'/></pattern></defs>"
                                                    "<rect width='5' height='5' fill='url(#p)'/>")
                                      << 0;
        // The image has a child element, so its end tag stands apart from its start; leaving
        // either behind would make imagesIn() return -1.
        QTest::newRow("in <defs> drawn by <use>") << QByteArray("<defs><g id='g'><image xlink:href='/home/someone/"
                                                                "private.png'><title>in</title></image></g></defs>"
                                                                "<use xlink:href='#g'/>")
                                                  << 0;
        // Two images side by side, of which only the embedded one stays.
        QTest::newRow("beside one kept") << "<g><image href='/home/someone/a.png'/><image href='" + png + "'/></g>" << 1;
        QTest::newRow("stylesheet instruction") << QByteArray("<?xml-stylesheet type='text/css' href='/home/someone/a.css'?>")
                                                << 0;
    }
    void onlyLinksOutsideAreTakenOut()
    {
        QFETCH(QByteArray, inside);
        QFETCH(int, kept);
        const QByteArray svg = drawing(inside);
        const std::optional<QByteArray> own = SvgOutsideReferences::removed(svg, pictureHelperLargestInput);
        QVERIFY(own.has_value());
        QCOMPARE(imagesIn(*own), kept);
        QVERIFY(!own->contains("/home/someone") && !own->contains("/etc/passwd"));
        // The rest of the drawing stands.
        QCOMPARE(own->contains("<use"), inside.contains("<use"));
        QCOMPARE(own->contains("url(#p)"), inside.contains("url(#p)"));
        // Packed as SVGZ, the same.
        const std::optional<QByteArray> packed = SvgOutsideReferences::removed(gzipped(svg), pictureHelperLargestInput);
        // The result is read as XML straight away: a packed drawing comes back inflated, not
        // packed again.
        QVERIFY(packed.has_value());
        QCOMPARE(imagesIn(*packed), kept);
    }

    // A drawing that names nothing outside is drawn from its very bytes.
    void aDrawingWithNothingOutsideIsLeftAsItWas()
    {
        // The entity, the single quotes and the line break are details that writing the XML anew
        // could change; the comparison is byte for byte.
        const QByteArray svg = "<?xml version='1.0'?>\n<!DOCTYPE svg [<!ENTITY c 'blue'>]>" + drawing(
            "<rect width='5' height='5' fill='&c;'/><image href='" + dataUrl(Qt::green) + "'/>");
        QVERIFY(SvgOutsideReferences::removed(svg, pictureHelperLargestInput) == svg);
        QVERIFY(SvgOutsideReferences::removed(gzipped(svg), pictureHelperLargestInput) == svg);
    }

    // Qt inflates an SVGZ with no cap: here the input cap holds it, and a
    // stream that is cut or packed twice is no drawing.
    void packedDrawingsPastTheCapAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray svg = drawing("<rect width='5' height='5'/>");
        // 1.5 GB of spaces inside the drawing.
        const QByteArray spaces(1 << 20, ' ');
        // 1536 rounds of a little over 1 MiB come to about 1.5 GiB inflated, while the packed row
        // itself stays small.
        QTest::newRow("1.5 GB inflated") << gzipped(drawing("<g>") + spaces, 1536);
        // The last 8 bytes of a gzip stream are its checksum and length, so the drawing's data is
        // all there and only the trailer is gone.
        QTest::newRow("cut short") << gzipped(svg).chopped(8);
        // Inflating once gives gzip bytes again, which are no XML.
        QTest::newRow("packed twice") << gzipped(gzipped(svg));
        // Begins with the two bytes that mark gzip, so it is taken for packed data and then fails
        // to inflate.
        QTest::newRow("not gzip inside") << QByteArray("\x1f\x8b not a stream");
    }
    void packedDrawingsPastTheCapAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!SvgOutsideReferences::removed(bytes, pictureHelperLargestInput).has_value());
        QCOMPARE(PictureReader::read(bytes, QSize(30, 10)).verdict, PictureReader::Verdict::notPicture);
    }

    // Drawn: the image the drawing holds and its shapes are there, the
    // files it names are not, whether the reader was asked for SVG or SVGZ.
    void theDrawingIsDrawnWithoutWhatItNames_data()
    {
        QTest::addColumn<bool>("packed");
        QTest::newRow("SVG") << false;
        QTest::newRow("SVGZ") << true;
    }
    void theDrawingIsDrawnWithoutWhatItNames()
    {
        QFETCH(bool, packed);
        QTemporaryDir folder;
        QFile red(folder.filePath(QStringLiteral("red.png")));
        QVERIFY(red.open(QIODevice::WriteOnly) && red.write(solidPng(Qt::red)) > 0);
        // Closing flushes the file: a real red picture must lie on disk, or a link that was
        // followed would draw nothing and the case would pass without proof.
        red.close();
        const QByteArray path = QFile::encodeName(red.fileName());
        // From left to right in units: embedded green from 0 to 10, blue from 10 to 20, then three
        // links to the red file from 20 to 24, 24 to 27 and 27 to 30, written as a plain href, a
        // file URL and an xlink:href path. The white ground shows wherever nothing is drawn.
        const QByteArray svg = drawing("<rect width='30' height='10' fill='white'/>"
                                       "<image x='0' y='0' width='10' height='10' preserveAspectRatio='none' xlink:href='"
                                       + dataUrl(Qt::green) + "'/>"
                                         "<rect x='10' width='10' height='10' fill='blue'/>"
                                         "<image x='20' width='4' height='10' preserveAspectRatio='none' href='" + path + "'/>"
                                         "<image x='24' width='3' height='10' preserveAspectRatio='none' xlink:href='file://" + path + "'/>"
                                         "<image x='27' width='3' height='10' preserveAspectRatio='none' xlink:href='" + path + "'/>");
        // No size is asked for, so the picture comes in the drawing's own 300 by 100 pixels.
        const PictureReader::Result result = PictureReader::read(packed ? gzipped(svg) : svg);
        QCOMPARE(result.verdict, PictureReader::Verdict::picture);
        QCOMPARE(result.format, packed ? QByteArray("svgz") : QByteArray("svg"));
        const QImage image = result.image.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(300, 100));
        QCOMPARE(QColor(image.pixel(50, 50)), QColor(Qt::green));
        QCOMPARE(QColor(image.pixel(150, 50)), QColor(Qt::blue));
        // Pixels 220, 255 and 285 are units 22, 25.5 and 28.5, one inside each linked image; red
        // there would mean that the file was opened.
        for (const int x : {220, 255, 285})
            QCOMPARE(QColor(image.pixel(x, 50)), QColor(Qt::white));
    }
};

CARDORA_TEST(SvgOutsideReferencesTest)
#include "SvgOutsideReferencesTest.moc"
