/*
 * Paints labelled diagrams for testing text recognition and scores recognised regions against the
 * labels recorded while painting. Each builder sets up its own canvas, puts the artwork down first
 * and the labels over it, and ends with finish(), which hands back the picture together with its
 * label boxes. Builders that imitate a shrunken JPEG pass that finished result on through
 * degraded(). The two fixture functions collect the builders into lists, and scoreRecognition()
 * then compares one diagram with the regions found in it. Builders share no state, and those that
 * need random numbers seed their own generator, so they can run in any order.
 */
#include "DiagramFixtures.h"

#include "DiagramCanvas.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>

namespace cardora::test {

namespace {

using Canvas = DiagramCanvas;

// Varies family, pixel size and weight from label to label while the layout stays simple, so a
// missed label here points at the typeface or the size. Sizes run from 11 pixels (Pons, bold) to
// 30 (Temporal lobe).
Diagram fontsAndSizes()
{
    Canvas c("fonts and sizes", QSize(1000, 700));
    c.shape(QRectF(330, 200, 360, 280), QColor(150, 120, 120), QColor(250, 230, 230));
    // With no fill given the default is transparent, so this smaller ellipse leaves the larger one
    // visible beneath it.
    c.shape(QRectF(560, 380, 120, 80));
    struct Entry {
        const char* text;
        const char* family;
        int size;
        bool bold;
        QPoint at;
        QPointF target;
    };
    const Entry entries[] = {
        {"Cerebrum", "DejaVu Sans", 13, false, {60, 60}, {400, 240}},
        {"Cerebellum", "DejaVu Serif", 18, false, {760, 560}, {640, 430}},
        {"Brain stem", "Nimbus Sans", 24, false, {560, 610}, {560, 470}},
        {"Frontal lobe", "URW Gothic", 16, false, {40, 300}, {340, 320}},
        {"Parietal lobe", "C059", 20, false, {600, 70}, {560, 210}},
        {"Spinal cord", "DejaVu Sans Mono", 14, false, {300, 640}, {500, 480}},
        {"Temporal lobe", "Nimbus Roman", 30, false, {40, 480}, {380, 420}},
        {"Occipital lobe", "P052", 12, false, {780, 300}, {690, 320}},
        {"Pons", "DejaVu Sans", 11, true, {780, 420}, {600, 440}},
        {"Thalamus", "Nimbus Sans Narrow", 22, false, {400, 120}, {480, 300}},
    };
    for (const Entry& e : entries) {
        // text() runs first because leader() needs the box it returns to choose the side nearer
        // the target.
        c.leader(c.text(QString::fromLatin1(e.text), e.at, Canvas::font(e.family, e.size, e.bold)), e.target);
    }
    return c.finish();
}

// Pairs of lines that belong together stand beside single-line labels, in differing faces. The
// returned box is reused through r to place the connecting line, so each line() must follow the
// label it belongs to.
Diagram twoLineLabels()
{
    Canvas c("two-line labels", QSize(900, 600));
    c.shape(QRectF(300, 150, 300, 320), QColor(170, 60, 60), QColor(245, 210, 210));
    const QFont f = Canvas::font("DejaVu Sans", 17);
    QRect r = c.twoLines("Superior", "vena cava", {40, 60}, f);
    // The line starts 8 pixels clear of the text. Adding 8.0 or 0.0 turns the integer edges into
    // doubles, which the braces demand: building a QPointF from a plain int variable this way
    // would be a narrowing conversion and would not compile.
    c.line({r.right() + 8.0, r.center().y() + 0.0}, {340, 200});
    r = c.twoLines("Pulmonary", "artery", {660, 60}, f);
    c.line({r.left() - 8.0, r.center().y() + 0.0}, {520, 190});
    r = c.twoLines("Left", "ventricle", {700, 380}, Canvas::font("DejaVu Serif", 19));
    c.line({r.left() - 8.0, r.center().y() + 0.0}, {540, 400});
    r = c.twoLines("Tricuspid", "valve", {60, 380}, Canvas::font("Nimbus Sans", 18), true);
    c.line({r.right() + 8.0, r.center().y() + 0.0}, {380, 380});
    r = c.text("Right atrium", {40, 250}, f);
    c.line({r.right() + 8.0, r.center().y() + 0.0}, {330, 280});
    r = c.text("Aorta", {420, 40}, Canvas::font("DejaVu Sans", 20));
    c.line({r.center().x() + 0.0, r.bottom() + 8.0}, {450, 160});
    r = c.twoLines("Inferior", "vena cava", {380, 520}, Canvas::font("URW Gothic", 16));
    return c.finish();
}

// Puts strokes as close to the letters as possible: beneath them, pointing at them, touching them
// and running through them. The offsets from r set the gap in pixels, so changing one changes
// which of these cases is tested.
Diagram labelsOnLinesAndArrows()
{
    Canvas c("labels on lines and arrows", QSize(900, 600));
    // A flower: petals around a centre.
    for (int i = 0; i < 6; ++i) {
        // Petal centres sit 60 degrees apart on a circle of radius 90 around (450, 300). For i = 0
        // the centre is (540, 300), and subtracting half the size, 60 and 40, gives the rectangle
        // corner (480, 260). The petals themselves are not turned.
        const double a = i * M_PI / 3;
        c.shape(QRectF(450 + 90 * std::cos(a) - 60, 300 + 90 * std::sin(a) - 40, 120, 80), QColor(200, 80, 140),
                QColor(250, 215, 235));
    }
    // Drawn after the petals so that it covers their inner ends.
    c.shape(QRectF(400, 250, 100, 100), QColor(200, 160, 40), QColor(255, 230, 120));
    const QFont f = Canvas::font("DejaVu Sans", 16);
    // Sitting on a leader line that runs along the baseline and on to the target.
    QRect r = c.text("Stamen", {60, 80}, f);
    c.line({double(r.left()), r.bottom() + 2.0}, {430, 270});
    r = c.text("Anther", {700, 90}, Canvas::font("DejaVu Serif", 18));
    // Two strokes make a bent leader: the first underlines the word from right to left, and the
    // next carries on from that left end to the flower.
    c.line({double(r.right()), r.bottom() + 2.0}, {double(r.left()), r.bottom() + 2.0});
    c.line({double(r.left()), r.bottom() + 2.0}, {500, 260});
    // Arrows whose heads stop just short of the text.
    r = c.text("Filament", {80, 280}, Canvas::font("Nimbus Sans", 20));
    // The second point is the tip, so the arrow points at the word and not at the flower. The gaps
    // shrink over the three arrows: 4 pixels here, then 3, then 2.
    c.arrow({360, 300}, {r.right() + 4.0, r.center().y() + 0.0});
    r = c.text("Stigma", {680, 300}, f);
    c.arrow({510, 300}, {r.left() - 3.0, r.center().y() + 0.0});
    r = c.text("Ovary", {420, 520}, Canvas::font("DejaVu Sans", 18, true));
    c.arrow({450, 360}, {r.center().x() + 0.0, r.top() - 2.0});
    // A line that touches the text's edge.
    r = c.text("Petal", {100, 470}, Canvas::font("C059", 22));
    // QRect::right() is the last column inside the box, so adding 1 starts the line in the very
    // next column, with no gap. On the left side, left() - 1 does the same.
    c.line({r.right() + 1.0, r.center().y() + 0.0}, {380, 380});
    r = c.text("Sepal", {700, 480}, Canvas::font("URW Gothic", 18));
    c.line({r.left() - 1.0, r.center().y() + 0.0}, {540, 380});
    // Underlined, with the line running through the descenders.
    r = c.text("Receptacle", {360, 30}, f);
    // Subtracting 3 from the bottom puts the stroke inside the text box, unlike the underline at
    // bottom + 2 used for Anther.
    c.line({r.left() + 0.0, r.bottom() - 3.0}, {r.right() + 0.0, r.bottom() - 3.0}, QColor(60, 60, 60), 1.5);
    return c.finish();
}

// Mixes boxed light labels with two plain dark ones on the pale paper, so a recogniser has to cope
// with both polarities in one picture.
Diagram lightOnDark()
{
    Canvas c("light on dark boxes", QSize(1000, 650), QColor(225, 238, 250));
    // This is the canvas's own painter, used directly so that one pen and brush serve all four
    // ellipses. Labels still go through the canvas, since that is what records their text and box.
    QPainter& p = c.painter();
    p.setPen(QPen(QColor(120, 140, 100), 2));
    p.setBrush(QColor(200, 220, 170));
    p.drawEllipse(QRectF(120, 120, 260, 300));
    p.drawEllipse(QRectF(430, 80, 220, 220));
    p.drawEllipse(QRectF(620, 180, 300, 260));
    p.drawEllipse(QRectF(450, 420, 220, 160));
    const QFont f = Canvas::font("DejaVu Sans", 18, true);
    c.boxed("North America", {150, 240}, f, QColor(25, 35, 70));
    c.boxed("Europe", {480, 170}, f, QColor(120, 20, 30));
    c.boxed("Asia", {740, 280}, Canvas::font("Nimbus Sans", 24, true), QColor(20, 80, 40));
    c.boxed("Africa", {500, 480}, Canvas::font("DejaVu Serif", 20), Qt::black);
    c.boxed("Pacific Ocean", {60, 560}, Canvas::font("DejaVu Sans", 16), QColor(60, 60, 60));
    c.boxed("Indian Ocean", {740, 520}, Canvas::font("DejaVu Sans", 16), QColor(0, 70, 140));
    c.boxed("Arctic", {440, 30}, Canvas::font("URW Gothic", 15, true), QColor(90, 40, 110), QColor(255, 240, 160));
    c.text("Atlantic Ocean", {40, 40}, Canvas::font("DejaVu Sans", 18));
    c.text("Equator", {800, 140}, Canvas::font("DejaVu Serif", 17), QColor(30, 30, 120));
    return c.finish();
}

// One slanted label among upright ones. Its recorded box is the bounds of the turned text, which
// is much taller than the text: a 120 by 24 box turned by 30 degrees has bounds of about 116 by
// 81, so the overlap test is looser for it than for the others.
Diagram rotatedLabel()
{
    Canvas c("rotated label", QSize(900, 600));
    // A plant: stem, leaves, roots.
    c.line({450, 80}, {450, 420}, QColor(60, 130, 60), 6);
    c.shape(QRectF(450, 180, 150, 60), QColor(60, 130, 60), QColor(170, 220, 150));
    c.shape(QRectF(300, 250, 150, 60), QColor(60, 130, 60), QColor(170, 220, 150));
    c.shape(QRectF(410, 40, 80, 80), QColor(200, 60, 60), QColor(250, 190, 190));
    // Five roots fan out from the foot of the stem, ending at x = 330, 390, 450, 510 and 570.
    for (int i = 0; i < 5; ++i)
        c.line({450, 420}, {330 + i * 60.0, 540}, QColor(130, 90, 50), 3);
    const QFont f = Canvas::font("DejaVu Sans", 18);
    QRect r = c.text("Flower", {560, 60}, f);
    c.line({r.left() - 8.0, r.center().y() + 0.0}, {495, 80});
    r = c.text("Leaf", {680, 190}, f);
    c.line({r.left() - 8.0, r.center().y() + 0.0}, {600, 210});
    r = c.text("Stem", {560, 330}, f);
    c.line({r.left() - 8.0, r.center().y() + 0.0}, {456, 340});
    r = c.text("Node", {250, 180}, f);
    c.line({r.right() + 8.0, r.center().y() + 0.0}, {444, 250});
    r = c.text("Petiole", {150, 330}, Canvas::font("DejaVu Serif", 18));
    // Written along a root, turned by 30 degrees.
    c.turned("Lateral root", {650, 500}, Canvas::font("DejaVu Sans", 20), 30.0);
    return c.finish();
}

// Works in a fixed order: background, eye, grain, then tags and text. Grain goes on before the
// labels, so the letters stay crisp over a noisy picture.
Diagram photoBackground()
{
    Canvas c("photo-like background", QSize(1000, 700));
    QPainter& p = c.painter();
    QLinearGradient sky(0, 0, 1000, 700);
    sky.setColorAt(0, QColor(205, 180, 150));
    sky.setColorAt(0.5, QColor(150, 110, 90));
    sky.setColorAt(1, QColor(70, 50, 45));
    p.fillRect(QRect(0, 0, 1000, 700), sky);
    // The fixed seed gives the same number sequence on every run. The blobs and the grain draw
    // from this one generator, so changing the number of draws for the blobs also changes the
    // grain.
    QRandomGenerator random(20261212);
    for (int i = 0; i < 40; ++i) {
        const QPointF centre(random.bounded(1000), random.bounded(700));
        const double radius = 30 + random.bounded(120);
        QRadialGradient blob(centre, radius);
        const QColor tone(random.bounded(256), random.bounded(200), random.bounded(160), 90);
        blob.setColorAt(0, tone);
        // The rim keeps the centre's colour and only drops its alpha from 90 to 0, so a blob fades
        // out without a visible edge or a shift in hue.
        blob.setColorAt(1, QColor(tone.red(), tone.green(), tone.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(blob);
        p.drawEllipse(centre, radius, radius);
    }
    // An eye.
    c.shape(QRectF(330, 220, 340, 260), QColor(240, 240, 235), QColor(235, 230, 220, 220));
    c.shape(QRectF(440, 280, 130, 130), QColor(60, 90, 60), QColor(90, 130, 100));
    c.shape(QRectF(480, 320, 50, 50), Qt::black, Qt::black);
    // Grain over everything drawn so far.
    QImage& image = c.image();
    // The painter must let go of the image before its pixels are written directly. p refers to the
    // canvas's painter, so it has to be started again below before the canvas can draw any label.
    p.end();
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb relies on the image having 32 bits per pixel; another format would
        // make the x index land on the wrong bytes.
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(31) yields 0 to 30, so n lies between -15 and 15. The same n goes to all
            // three channels, which changes the brightness of a pixel and hardly its hue.
            const int n = int(random.bounded(31)) - 15;
            const QColor px(row[x]);
            // Clamping keeps bright and dark pixels from wrapping round: 250 + 12 = 262 becomes
            // 255, whereas qRgb() alone would keep the low eight bits and store 6.
            row[x] = qRgb(std::clamp(px.red() + n, 0, 255), std::clamp(px.green() + n, 0, 255),
                          std::clamp(px.blue() + n, 0, 255));
        }
    }
    // begin() resets the painter to its defaults, so both render hints have to be set again or the
    // labels would lose their smoothing.
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Labels on pale tags, as a teacher pastes them onto a photograph.
    auto tag = [&](const QString& text, QPoint at, const QFont& f, QPointF target) {
        // The box is measured here because the tag must be painted before the text that lies on
        // it. It serves the tag and the line only; the recorded box comes from the text() call at
        // the end.
        const QFontMetrics metrics(f);
        const QRect box(at, QSize(metrics.horizontalAdvance(text), metrics.height()));
        // The line runs under the tag, which covers its end.
        c.line(QPointF(box.center()), target, QColor(255, 255, 255), 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 215));
        // The tag reaches 8 pixels past the text at the sides and 4 above and below. Its alpha of
        // 215 out of 255 lets a faint trace of the picture show through.
        p.drawRect(box.adjusted(-8, -4, 8, 4));
        c.text(text, at, f);
    };
    tag("Cornea", {120, 120}, Canvas::font("DejaVu Sans", 20, true), {360, 300});
    tag("Iris", {760, 130}, Canvas::font("DejaVu Sans", 20, true), {550, 300});
    tag("Pupil", {780, 560}, Canvas::font("Nimbus Sans", 22, true), {505, 345});
    tag("Sclera", {100, 560}, Canvas::font("DejaVu Serif", 20, true), {380, 430});
    // Straight onto the picture: dark on its light corner, light on its dark one.
    c.text("Eyelid", {60, 30}, Canvas::font("DejaVu Sans", 24, true), Qt::black);
    c.text("Optic nerve", {700, 630}, Canvas::font("DejaVu Sans", 24, true), Qt::white);
    return c.finish();
}

// Twelve tiny labels in two columns around a stick figure, each with a one-pixel line to the
// middle.
Diagram smallAndDense()
{
    Canvas c("small and dense", QSize(1200, 800));
    c.shape(QRectF(540, 60, 120, 140));
    c.line({600, 200}, {600, 520}, QColor(150, 150, 150), 8);
    c.line({600, 250}, {450, 420}, QColor(150, 150, 150), 6);
    c.line({600, 250}, {750, 420}, QColor(150, 150, 150), 6);
    c.line({600, 520}, {520, 760}, QColor(150, 150, 150), 6);
    c.line({600, 520}, {680, 760}, QColor(150, 150, 150), 6);
    const char* names[] = {"Skull",  "Clavicle", "Scapula", "Humerus", "Radius", "Ulna",
                           "Pelvis", "Femur",    "Patella", "Tibia",   "Fibula", "Sternum"};
    // The bound must match the number of names. Even indices go left and odd ones right, so labels
    // within one column are 2 * 58 = 116 pixels apart.
    for (int i = 0; i < 12; ++i) {
        const bool left = i % 2 == 0;
        const int size = 10 + i % 3; // 10, 11 and 12 pixels
        // The serif face falls on i = 3, 7 and 11, which get 10, 11 and 12 pixels, so it appears
        // once at each size. All three are in the right column.
        const QRect r = c.text(QString::fromLatin1(names[i]), {left ? 200 : 900, 60 + i * 58},
                               Canvas::font(i % 4 == 3 ? "DejaVu Serif" : "DejaVu Sans", size));
        // Label rows step by 58 pixels but targets by 50, so the slope changes down the page: the
        // first line drops from about y = 60 to 120, while the last rises from about 698 to 670.
        c.line(left ? QPointF(r.right() + 6, r.center().y()) : QPointF(r.left() - 6, r.center().y()),
               QPointF(left ? 520 : 680, 120 + i * 50), QColor(120, 120, 120), 1);
    }
    return c.finish();
}

// Everything at once on tinted paper: italic and 9-pixel text, a boxed
// pair, a caption with its punctuation, a label at -45 degrees.
Diagram neuron()
{
    Canvas c("neuron, mixed", QSize(1100, 650), QColor(240, 230, 210));
    c.shape(QRectF(120, 220, 160, 140), QColor(120, 80, 60), QColor(230, 200, 180));
    c.line({280, 290}, {900, 290}, QColor(120, 80, 60), 10);
    // Segments 110 wide every 140 pixels leave gaps of 30 along the axon. The later targets depend
    // on this: x = 605 is the middle of the gap from 590 to 620, and x = 700 lies under the third
    // segment.
    for (int i = 0; i < 4; ++i)
        c.shape(QRectF(340 + i * 140, 270, 110, 40), QColor(60, 60, 120), QColor(200, 200, 240));
    QFont italic = Canvas::font("DejaVu Serif", 13);
    italic.setItalic(true);
    QRect r = c.text("Dendrites", {60, 80}, Canvas::font("Nimbus Sans", 15));
    // Runs upwards and ends 2 pixels below the word, so the head points at the label. The arrow
    // for Node of Ranvier goes the other way, from label to drawing.
    c.arrow({r.center().x() + 0.0, r.bottom() + 40.0}, {r.center().x() + 0.0, r.bottom() + 2.0});
    r = c.text("Cell body", {140, 420}, italic);
    c.line({r.center().x() + 0.0, r.top() - 1.0}, {200, 340});
    c.boxed("Nucleus", {330, 120}, Canvas::font("DejaVu Sans", 14), QColor(0, 110, 110));
    c.boxed("Myelin sheath", {520, 150}, Canvas::font("Nimbus Sans", 16, true), QColor(150, 30, 60));
    r = c.text("Node of Ranvier", {560, 380}, Canvas::font("URW Gothic", 17));
    c.arrow({r.center().x() + 0.0, r.top() - 2.0}, {605, 312});
    r = c.text("Schwann cell", {780, 430}, Canvas::font("DejaVu Sans", 9));
    c.line({r.left() - 4.0, r.center().y() + 0.0}, {700, 312}, QColor(80, 80, 80), 1);
    c.text("Axon", {460, 230}, Canvas::font("C059", 12));
    c.turned("Axon terminal", {980, 380}, Canvas::font("DejaVu Sans", 18), -45.0);
    c.text("Figure 3. A motor neuron", {60, 600}, Canvas::font("DejaVu Serif", 11));
    return c.finish();
}

// Small labels of three faces with leader lines, shrunk to 75 % and saved
// at JPEG quality 55: the labels end up 10 to 12 pixels high.
Diagram shrunkenJpeg()
{
    // Sizes here are chosen for after the shrinking: 14, 15 and 16 pixels times 0.75 give 10.5,
    // 11.25 and 12.
    Canvas c("shrunk JPEG, small labels", QSize(1100, 760));
    c.shape(QRectF(380, 200, 340, 360), QColor(60, 120, 60), QColor(215, 240, 205));
    c.shape(QRectF(470, 300, 120, 100), QColor(90, 60, 120), QColor(225, 210, 245));
    c.shape(QRectF(600, 420, 70, 50));
    c.leaderLabels(
        {
            {"Cell wall", Canvas::font("DejaVu Sans", 15), {60, 60}, {420, 260}},
            {"Chloroplast", Canvas::font("DejaVu Serif", 14), {820, 80}, {690, 260}},
            {"Vacuole", Canvas::condensed("DejaVu Sans", 16), {60, 250}, {400, 330}},
            {"Nucleus", Canvas::font("DejaVu Serif", 16), {860, 300}, {590, 340}},
            {"Cytoplasm", Canvas::condensed("DejaVu Serif", 15), {60, 450}, {400, 470}},
            {"Mitochondrion", Canvas::font("DejaVu Sans", 14), {820, 500}, {665, 440}},
            {"Cell membrane", Canvas::condensed("DejaVu Sans", 15), {120, 680}, {450, 540}},
            {"Ribosomes", Canvas::font("DejaVu Serif", 15), {760, 680}, {620, 520}},
            {"Golgi body", Canvas::condensed("DejaVu Sans", 14), {440, 40}, {540, 220}},
        },
        QColor(90, 90, 90), 1.5);
    // finish() comes first because degraded() needs the complete list of boxes to scale along with
    // the picture. A label placed at (60, 60) ends up at (45, 45).
    return Canvas::degraded(c.finish(), 0.75, 55);
}

// Boxed labels, light on dark and dark on pale, over a blurred photograph.
Diagram boxedOnBlurredPhoto()
{
    Canvas c("boxed labels on a blurred photo", QSize(1000, 700));
    QRandomGenerator random(20261213);
    // onPixels() stops the painter, runs the work on the image and starts the painter again. Doing
    // this before any label is written keeps the blur off the text.
    c.onPixels([&random](QImage& image) {
        Canvas::photograph(image, random, QColor(180, 200, 160), QColor(60, 70, 50));
    });
    c.boxed("Canopy", {90, 70}, Canvas::font("DejaVu Sans", 16, true), QColor(20, 40, 30));
    c.boxed("Trunk", {600, 330}, Canvas::font("DejaVu Serif", 15), QColor(70, 35, 20));
    c.boxed("Leaf litter", {120, 560}, Canvas::condensed("DejaVu Sans", 16), QColor(30, 30, 60));
    c.boxed("Epiphytes", {700, 120}, Canvas::font("DejaVu Sans", 13), QColor(10, 60, 70));
    c.boxed("Understory", {300, 330}, Canvas::condensed("DejaVu Serif", 17), QColor(40, 20, 60));
    // Pale tags with dark text, as pasted onto the picture.
    c.boxed("Buttress roots", {640, 570}, Canvas::font("DejaVu Serif", 16), QColor(250, 250, 240), Qt::black);
    c.boxed("Emergent layer", {380, 60}, Canvas::condensed("DejaVu Sans", 15), QColor(255, 255, 255),
            QColor(20, 20, 20));
    return c.finish();
}

// Labels in boxes on a gradient with noise, condensed and serif faces at
// 10 to 12 pixels, then shrunk to 80 % and saved at quality 60.
Diagram gradientNoiseBoxes()
{
    Canvas c("boxed labels on gradient noise", QSize(1000, 640));
    QRandomGenerator random(20261214);
    // Both ends have y = 0, so the colour changes from left to right only, from dark blue to pale
    // sand.
    QLinearGradient ground(0, 0, 1000, 0);
    ground.setColorAt(0, QColor(40, 60, 110));
    ground.setColorAt(0.5, QColor(150, 170, 200));
    ground.setColorAt(1, QColor(230, 220, 190));
    // Has to precede onPixels(), so that the grain and blur have the gradient to work on.
    c.painter().fillRect(c.image().rect(), ground);
    c.onPixels([&random](QImage& image) {
        // Grain before blur: the blur then melts the single-pixel noise into soft blotches. The
        // other way round would leave it sharp.
        Canvas::grain(image, random, 30);
        Canvas::blur(image, 2);
    });
    c.boxed("Troposphere", {60, 520}, Canvas::condensed("DejaVu Sans", 14), QColor(15, 20, 45));
    c.boxed("Stratosphere", {80, 380}, Canvas::font("DejaVu Serif", 14), QColor(10, 10, 30));
    c.boxed("Ozone layer", {420, 300}, Canvas::condensed("DejaVu Serif", 15), QColor(30, 40, 80));
    c.boxed("Mesosphere", {430, 180}, Canvas::font("DejaVu Sans", 13, true), QColor(60, 20, 40));
    c.boxed("Thermosphere", {760, 70}, Canvas::condensed("DejaVu Sans", 15), QColor(255, 255, 250), Qt::black);
    c.boxed("Exosphere", {780, 250}, Canvas::font("DejaVu Serif", 15), QColor(255, 250, 235), QColor(30, 20, 10));
    c.boxed("Aurora", {760, 450}, Canvas::font("DejaVu Sans", 14), QColor(20, 70, 50));
    // Scaling by 0.8 brings label sizes of 13, 14 and 15 pixels down to 10.4, 11.2 and 12.
    return Canvas::degraded(c.finish(), 0.8, 60);
}

// Light labels on dark boxes over a pale drawing, shrunk to 70 % at quality 50.
Diagram shrunkenDarkBoxes()
{
    Canvas c("dark boxes, shrunk JPEG", QSize(1000, 700), QColor(245, 245, 240));
    c.shape(QRectF(300, 150, 400, 400), QColor(150, 100, 60), QColor(240, 220, 190));
    c.shape(QRectF(420, 270, 160, 160), QColor(150, 60, 60), QColor(240, 190, 190));
    const struct {
        const char* text;
        QFont font;
        QPoint at;
        QColor ground;
        QPointF target;
    } entries[] = {
        {"Crust", Canvas::font("DejaVu Sans", 17, true), {60, 80}, QColor(30, 30, 30), {330, 250}},
        {"Mantle", Canvas::font("DejaVu Serif", 17), {800, 120}, QColor(100, 30, 20), {640, 250}},
        {"Outer core", Canvas::condensed("DejaVu Sans", 18), {60, 560}, QColor(20, 40, 90), {450, 420}},
        {"Inner core", Canvas::condensed("DejaVu Serif", 18), {780, 560}, QColor(60, 20, 70), {540, 360}},
        {"Lithosphere", Canvas::font("DejaVu Sans", 16), {400, 40}, QColor(20, 70, 40), {500, 150}},
    };
    for (const auto& e : entries) {
        const QRect box = c.boxed(QString::fromLatin1(e.text), e.at, e.font, e.ground);
        // Leaves from the side facing the target, 14 pixels outside the returned box. Crust at x =
        // 60 with its target at 330 starts on the right; Mantle at x = 800 with its target at 640
        // starts on the left.
        const QPointF start = e.target.x() > box.center().x() ? QPointF(box.right() + 14, box.center().y())
                                                              : QPointF(box.left() - 14, box.center().y());
        c.line(start, e.target, QColor(60, 60, 60), 2);
    }
    return Canvas::degraded(c.finish(), 0.7, 50);
}

// One shared pixel is enough. Columns 10 to 19 and 19 to 30 overlap, while 10 to 19 and 20 to 30
// merely touch and do not.
bool overlaps(const QRect& a, const QRect& b)
{
    return a.intersects(b);
}

// Makes " Aorta" and "AORTA" equal. Spaces inside the text are kept, so a doubled or missing space
// between words still counts as a difference.
QString folded(const QString& text)
{
    return text.trimmed().toCaseFolded();
}

} // namespace

// Draws every picture afresh on each call, so callers should keep the list if they need it more
// than once. Painting text requires a running QGuiApplication.
QList<Diagram> diagramFixtures()
{
    return {fontsAndSizes(), twoLineLabels(), labelsOnLinesAndArrows(), lightOnDark(),
            rotatedLabel(),  photoBackground(), smallAndDense(),          neuron()};
}

// Three of these come back scaled down; the blurred photograph keeps its full size, so image
// dimensions must be read from each diagram.
QList<Diagram> unevenDiagramFixtures()
{
    return {shrunkenJpeg(), boxedOnBlurredPhoto(), gradientNoiseBoxes(), shrunkenDarkBoxes()};
}

// Adds up counts, not ratios, so a total weighs each label equally: 9 of 10 and 1 of 2 give 10 of
// 12, about 0.83, not the average 0.7. A default score is a neutral start.
RecognitionScore& RecognitionScore::operator+=(const RecognitionScore& other)
{
    labels += other.labels;
    foundLabels += other.foundLabels;
    regions += other.regions;
    correctRegions += other.correctRegions;
    missed += other.missed;
    spurious += other.spurious;
    return *this;
}

// Goes over the data twice with the same match rule, once from the labels for recall and once from
// the regions for precision. With no regions, every label is missed, yet precision() reports 1.0.
RecognitionScore scoreRecognition(const Diagram& diagram, const QList<TextRegion>& regions)
{
    const int height = diagram.image.height();
    auto boxOf = [height](const TextRegion& region) {
        // Regions measure y upwards from the bottom edge, so the top row is the image height less
        // y less the region's height. In an image 700 high, y = 600 and height 20 give top 80. The
        // casts drop any fraction.
        return QRect(int(region.x), int(height - region.y - region.height), int(region.width), int(region.height));
    };
    // Both tests are needed: the right word in the wrong place fails, and so does a wrong word in
    // the right place. A region that joins two truth lines into one text equals neither of them.
    auto matches = [&](const TextRegion& region, const TruthLabel& truth) {
        return folded(region.text) == folded(truth.text) && overlaps(boxOf(region), truth.box);
    };
    RecognitionScore score;
    score.labels = int(diagram.labels.size());
    score.regions = int(regions.size());
    for (const TruthLabel& truth : diagram.labels) {
        const bool found = std::any_of(regions.begin(), regions.end(),
                                       [&](const TextRegion& region) { return matches(region, truth); });
        if (found)
            ++score.foundLabels;
        else
            score.missed.append(diagram.name + ": " + truth.text);
    }
    // Matches are not used up, so two regions reading the same label both count as correct, while
    // that label was counted once above. foundLabels and correctRegions may therefore differ.
    for (const TextRegion& region : regions) {
        const bool correct = std::any_of(diagram.labels.begin(), diagram.labels.end(),
                                         [&](const TruthLabel& truth) { return matches(region, truth); });
        if (correct)
            ++score.correctRegions;
        else
            score.spurious.append(diagram.name + ": " + region.text);
    }
    return score;
}

} // namespace cardora::test
