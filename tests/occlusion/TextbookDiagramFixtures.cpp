/*
 * Draws four figures in the manner of printed teaching material, each a different difficulty for
 * label recognition. Each helper paints the ground and shapes first and the lettering after them,
 * because later paint covers earlier, and ends with the Diagram that finish() returns. Places,
 * colours and sizes are constants and the one random generator has a fixed seed, so a changed
 * score does not come from a changed layout. The last function draws all four and returns them in
 * a fixed order.
 */
#include "DiagramCanvas.h"
#include "DiagramFixtures.h"

#include <QFontMetrics>
#include <QRandomGenerator>

namespace cardora::test {

namespace {

using Canvas = DiagramCanvas;

// Only the local copy is made italic; family and size stay as Canvas::font set them.
QFont italic(const QString& family, int pixelSize)
{
    QFont f = Canvas::font(family, pixelSize);
    f.setItalic(true);
    return f;
}

// The ink of a textbook's leader lines.
const QColor leaderInk(70, 70, 70);

// A textbook figure: every label in a serif face, roman and italic, 13 to
// 20 pixels, with leader lines.
Diagram serifLabels()
{
    Canvas c("serif labels", QSize(1100, 720));
    c.shape(QRectF(160, 200, 220, 300), QColor(170, 120, 100), QColor(250, 225, 210));
    c.shape(QRectF(380, 300, 260, 70), QColor(150, 110, 90), QColor(245, 235, 220));
    c.shape(QRectF(640, 240, 150, 150), QColor(120, 100, 150), QColor(230, 220, 245));
    c.shape(QRectF(800, 300, 160, 120), QColor(90, 130, 160), QColor(215, 235, 250));
    c.shape(QRectF(700, 430, 200, 60), QColor(150, 140, 90), QColor(245, 240, 210));
    // Each entry gives the text, its font, the label's place and the point its line leads to.
    // "Auricle" stands at (40, 80) and its line ends at (220, 230), inside the first shape, which
    // spans x 160 to 380 and y 200 to 500. Moving a shape means moving the ends of its lines too.
    c.leaderLabels(
        {
            {"Auricle", Canvas::font("Nimbus Roman", 20), {40, 80}, {220, 230}},
            {"Ear canal", Canvas::font("DejaVu Serif", 15), {60, 580}, {450, 340}},
            {"Eardrum", Canvas::font("C059", 16), {420, 120}, {635, 320}},
            {"Hammer", Canvas::font("P052", 14), {600, 60}, {670, 260}},
            {"Anvil", italic("Nimbus Roman", 19), {820, 60}, {720, 255}},
            {"Stirrup", Canvas::font("URW Bookman", 15), {930, 200}, {770, 300}},
            {"Cochlea", Canvas::font("DejaVu Serif", 13), {980, 380}, {930, 360}},
            {"Semicircular canals", Canvas::font("Nimbus Roman", 17), {560, 620}, {860, 320}},
            {"Auditory nerve", Canvas::font("C059", 14), {930, 520}, {900, 400}},
            {"Eustachian tube", italic("P052", 16), {300, 660}, {760, 480}},
            {"Lobule", italic("DejaVu Serif", 14), {40, 420}, {250, 470}},
        },
        leaderInk, 1.5);
    // The label of two lines is drawn outside the table because its line starts from the rectangle
    // returned here. The line ends at (700, 380), inside the third shape.
    const QRect pair = c.twoLines("Oval", "window", {470, 450}, Canvas::font("Nimbus Roman", 16), true);
    c.leader(pair, {700, 380}, leaderInk, 1.5);
    return c.finish();
}

// A process chart: each step a white label in its own dark box, of several
// faces and sizes, the boxes joined by arrows.
Diagram whiteInDarkBoxes()
{
    Canvas c("white labels in dark boxes", QSize(1100, 700), QColor(236, 244, 250));
    c.shape(QRectF(420, 260, 260, 180), QColor(80, 120, 160), QColor(190, 215, 240));
    const struct {
        const char* text;
        QFont font;
        QPoint at;
        QColor ground;
    } entries[] = {
        {"Evaporation", Canvas::font("DejaVu Sans", 16, true), {80, 420}, QColor(20, 40, 90)},
        {"Condensation", Canvas::font("DejaVu Serif", 17), {430, 60}, QColor(40, 40, 40)},
        {"Precipitation", Canvas::font("Nimbus Sans", 19, true), {820, 140}, QColor(110, 20, 30)},
        {"Runoff", Canvas::font("DejaVu Sans", 14), {860, 470}, QColor(20, 80, 50)},
        {"Infiltration", Canvas::font("Nimbus Roman", 18), {620, 600}, QColor(60, 30, 80)},
        {"Groundwater flow", Canvas::condensed("DejaVu Sans", 15), {180, 610}, QColor(70, 45, 25)},
        {"Transpiration", Canvas::font("DejaVu Sans", 13), {60, 200}, QColor(10, 70, 80)},
        {"Collection", Canvas::font("C059", 16, true), {470, 330}, QColor(15, 30, 60)},
        {"Sublimation", italic("DejaVu Serif", 15), {800, 330}, QColor(80, 80, 90)},
    };
    // Filled in the order of the entries, which the index pairs below rely on.
    QList<QRect> boxes;
    for (const auto& e : entries)
        boxes.append(c.boxed(QString::fromLatin1(e.text), e.at, e.font, e.ground));
    // Each pair is the start and end of an arrow, as positions in the entries: {0, 1} leads from
    // Evaporation to Condensation. Inserting or moving an entry redirects the arrows unless these
    // numbers change with it.
    const int order[][2] = {{0, 1}, {6, 1}, {1, 2}, {2, 3}, {3, 7}, {2, 4}, {4, 5}, {5, 7}, {8, 1}};
    for (const auto& step : order) {
        // The arrows are painted after the boxes, whose rectangles they need, so a shaft that
        // began at a box's centre would run across its label. The margin moves the start further
        // out.
        const QRectF from = QRectF(boxes.at(step[0])).adjusted(-14, -10, 14, 10);
        const QRectF to = QRectF(boxes.at(step[1])).adjusted(-16, -12, 16, 12);
        QLineF shaft(from.center(), to.center());
        // From rim to rim, not through the labels.
        shaft.setP1(shaft.pointAt(std::min(0.45, from.width() / 2 / std::max(1.0, shaft.length()))));
        // This counts from the start just moved, so the order of the two calls matters: with a
        // start at 0.16 the tip lies at 0.16 + 0.8 * 0.84, about 0.83 of the way between the
        // centres.
        shaft.setP2(shaft.pointAt(0.8));
        c.arrow(shaft.p1(), shaft.p2(), QColor(60, 70, 90));
    }
    return c.finish();
}

// A large figure with labels of 20 to 28 pixels, scaled to 60 % and saved
// as a JPEG at quality 75 (the usual default): its labels end 12 to 17
// pixels high, their edges blurred.
Diagram scaledJpeg()
{
    Canvas c("scaled JPEG", QSize(1500, 1050));
    c.shape(QRectF(520, 220, 460, 620), QColor(160, 90, 70), QColor(250, 215, 195));
    c.shape(QRectF(600, 300, 140, 200), QColor(170, 110, 60), QColor(250, 225, 170));
    c.shape(QRectF(760, 480, 180, 240), QColor(130, 70, 90), QColor(245, 200, 215));
    c.shape(QRectF(620, 600, 120, 160), QColor(90, 120, 70), QColor(215, 235, 200));
    // The line width of 2.5 shrinks with the picture to 1.5, the width used in the serif figure.
    c.leaderLabels(
        {
            {"Oesophagus", Canvas::font("DejaVu Sans", 24), {80, 100}, {640, 240}},
            {"Liver", Canvas::font("DejaVu Serif", 26), {120, 380}, {620, 380}},
            {"Gall bladder", Canvas::font("Nimbus Sans", 22), {100, 600}, {640, 520}},
            {"Stomach", Canvas::font("DejaVu Sans", 28, true), {1150, 180}, {900, 330}},
            {"Pancreas", Canvas::font("Nimbus Roman", 26), {1160, 420}, {930, 560}},
            {"Small intestine", Canvas::condensed("DejaVu Sans", 24), {1100, 700}, {900, 680}},
            {"Large intestine", Canvas::font("C059", 22), {120, 820}, {640, 700}},
            {"Appendix", italic("DejaVu Serif", 22), {200, 960}, {640, 800}},
            {"Rectum", Canvas::font("DejaVu Sans", 20), {1100, 940}, {760, 830}},
        },
        QColor(60, 60, 60), 2.5);
    // The figure goes from 1500x1050 to 900x630, which takes the 20 pixel font of "Rectum" to 12
    // and the 28 of "Stomach" to 16.8. The whole Diagram is handed over, as its label boxes have
    // to shrink with the image.
    return Canvas::degraded(c.finish(), 0.6, 75);
}

// Bold coloured labels written straight onto a dark photograph, as on a
// slide: yellow, white, cyan, light green and orange.
Diagram colouredOnPhoto()
{
    Canvas c("coloured labels on a photo", QSize(1000, 680));
    // The fixed seed gives the same photograph in each run, so the score is not moved by chance.
    QRandomGenerator random(20261215);
    // The photograph has to be laid down before the labels are written, or it would cover them.
    c.onPixels([&random](QImage& image) {
        Canvas::photograph(image, random, QColor(80, 95, 110), QColor(25, 35, 30));
    });
    const struct {
        const char* text;
        QFont font;
        QPoint at;
        QColor ink;
    } entries[] = {
        {"Summit", Canvas::font("DejaVu Sans", 22, true), {430, 40}, QColor(255, 230, 40)},
        {"Glacier", Canvas::font("DejaVu Sans", 20, true), {120, 160}, Qt::white},
        {"Snow line", Canvas::font("Nimbus Sans", 22, true), {700, 200}, QColor(120, 230, 255)},
        {"Moraine", Canvas::font("DejaVu Serif", 21, true), {300, 360}, QColor(170, 255, 140)},
        {"Tree line", Canvas::font("DejaVu Sans", 19, true), {720, 420}, QColor(255, 170, 60)},
        {"Valley floor", Canvas::font("DejaVu Sans", 24, true), {380, 580}, Qt::white},
    };
    for (const auto& e : entries)
        c.text(QString::fromLatin1(e.text), e.at, e.font, e.ink);
    return c.finish();
}

} // namespace

// Each call draws the figures afresh. A QGuiApplication must exist by then, since fonts and text
// painting depend on it.
QList<Diagram> textbookDiagramFixtures()
{
    return {serifLabels(), whiteInDarkBoxes(), scaledJpeg(), colouredOnPhoto()};
}

} // namespace cardora::test
