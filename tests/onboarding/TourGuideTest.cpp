/*
 * Checks the tour guide from its parts up to the finished overlay: the arrow's triangle, the
 * folding of reported frames and scroll offsets, the measuring of a widget in another's
 * coordinates, then the bubble's words and place. The early tests call functions on plain values,
 * most of them fed from data tables. The last three build a real overlay, and the two that show it
 * set the process-wide animation switch first, since it decides whether the bubble appears at once
 * or grows. Both leave that switch on instant when they run to their end.
 */
#include "Clipping.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "onboarding/ArrowShape.h"
#include "onboarding/ComponentFramePreferenceKey.h"
#include "onboarding/ScrollOffsetPreferenceKey.h"
#include "onboarding/TourGuideOverlay.h"
#include "onboarding/TourPopupBubble.h"

#include <QLabel>
#include <QTest>

using namespace cardora;

namespace {

using Frames = ComponentFramePreferenceKey::Value;

// The points of a closed triangle path, without the closing point.
QList<QPointF> corners(const QPainterPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points << QPointF(path.elementAt(i).x, path.elementAt(i).y);
    // A closed path repeats its start as its last element, so a triangle arrives as four points
    // and leaves as three. The size check keeps a path of one point from losing it, because first
    // and last are then the same element.
    if (points.size() > 1 && points.first() == points.last())
        points.removeLast();
    return points;
}

} // namespace

class TourGuideTest : public QObject {
    Q_OBJECT
private slots:
    void arrowPath_data()
    {
        // The direction travels as an int and is cast back to ArrowDirection in arrowPath. The
        // points are compared in order: the tip first, then the two base corners from left to
        // right or from top to bottom.
        QTest::addColumn<int>("direction");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QList<QPointF>>("points");
        // The box spans x 10 to 34 and y 20 to 32, with its centre at (22, 26). An arrow pointing
        // up therefore has its tip at (22, 20) and its base along y 32, and one pointing left has
        // its tip at (10, 26) and its base along x 34.
        const QRectF box(10, 20, 24, 12);
        QTest::newRow("top") << int(ArrowDirection::top) << box
                             << QList<QPointF>{{22, 20}, {10, 32}, {34, 32}};
        QTest::newRow("bottom") << int(ArrowDirection::bottom) << box
                                << QList<QPointF>{{22, 32}, {10, 20}, {34, 20}};
        QTest::newRow("left") << int(ArrowDirection::left) << box << QList<QPointF>{{10, 26}, {34, 20}, {34, 32}};
        QTest::newRow("right") << int(ArrowDirection::right) << box << QList<QPointF>{{34, 26}, {10, 20}, {10, 32}};
        QTest::newRow("bottom 20 x 10") << int(ArrowDirection::bottom) << QRectF(0, 0, 20, 10)
                                        << QList<QPointF>{{10, 10}, {0, 0}, {20, 0}};
    }
    void arrowPath()
    {
        QFETCH(int, direction);
        QFETCH(QRectF, box);
        QFETCH(QList<QPointF>, points);
        const QPainterPath path = ArrowShape(ArrowDirection(direction)).path(box);
        QCOMPARE(corners(path), points);
        // Closed: it ends where it began.
        QCOMPARE(QPointF(path.elementAt(path.elementCount() - 1).x, path.elementAt(path.elementCount() - 1).y),
                 points.first());
    }

    void arrowInAnEmptyBoxDrawsNothing()
    {
        for (ArrowDirection direction : {ArrowDirection::top, ArrowDirection::bottom, ArrowDirection::left,
                                         ArrowDirection::right}) {
            for (const QRectF& box : {QRectF(5, 5, 0, 10), QRectF(5, 5, 10, 0), QRectF()}) {
                const QRectF bounds = ArrowShape(direction).path(box).boundingRect();
                // The product is zero as soon as one side is, so a path flattened to a line passes
                // as well as an empty path. What is ruled out is a triangle that covers an area.
                QCOMPARE(bounds.width() * bounds.height(), 0.0);
            }
        }
    }

    void framesFold_data()
    {
        QTest::addColumn<Frames>("folded");
        QTest::addColumn<Frames>("next");
        QTest::addColumn<Frames>("expected");
        const QRectF a(0, 0, 10, 10), b(5, 5, 20, 20), empty(3, 4, 0, 0);
        QTest::newRow("nothing reported") << Frames{} << Frames{} << Frames{};
        QTest::newRow("new id added") << Frames{{"a", a}} << Frames{{"b", b}} << Frames{{"a", a}, {"b", b}};
        QTest::newRow("later report wins") << Frames{{"a", a}} << Frames{{"a", b}} << Frames{{"a", b}};
        // Only b is reported again: it takes the new rectangle while a keeps its old one. The fold
        // merges by id and does not replace the whole map.
        QTest::newRow("missing ids remain") << Frames{{"a", a}, {"b", b}} << Frames{{"b", a}}
                                            << Frames{{"a", a}, {"b", a}};
        QTest::newRow("empty frame kept") << Frames{} << Frames{{"z", empty}} << Frames{{"z", empty}};
    }
    void framesFold()
    {
        QFETCH(Frames, folded);
        QFETCH(Frames, next);
        QFETCH(Frames, expected);
        // Counts how often reduce calls the closure for the next value. It has to be exactly once,
        // even when both maps are empty.
        int asked = 0;
        ComponentFramePreferenceKey::reduce(folded, [&] {
            ++asked;
            return next;
        });
        QCOMPARE(folded, expected);
        QCOMPARE(asked, 1);
        QVERIFY(ComponentFramePreferenceKey::defaultValue().isEmpty());
    }

    void scrollOffsetLastWins()
    {
        double folded = ScrollOffsetPreferenceKey::defaultValue();
        QCOMPARE(folded, 0.0);
        ScrollOffsetPreferenceKey::reduce(folded, [] { return -120.5; });
        // The second value replaces the first, so the result is -30 and neither the sum, -150.5,
        // nor the lower of the two.
        ScrollOffsetPreferenceKey::reduce(folded, [] { return -30.0; });
        QCOMPARE(folded, -30.0);
    }

    void reporterMeasuresInTheGivenSpace()
    {
        QWidget window;
        window.resize(400, 300);
        auto* panel = new QWidget(&window);
        panel->setGeometry(20, 30, 300, 200);
        auto* field = new QWidget(panel);
        // The height of zero is deliberate input: the reporter has to pass on a flat frame as
        // measured and not drop it.
        field->setGeometry(15, 25, 120, 0);
        const Frames inPanel = componentFrameReporter(*field, QStringLiteral("prompt-field"), *panel);
        QCOMPARE(inPanel, (Frames{{"prompt-field", QRectF(15, 25, 120, 0)}}));
        // Measured from the window, the panel's own offset is added: 20 + 15 = 35 across and 30 +
        // 25 = 55 down. The size stays the same.
        const Frames inWindow = componentFrameReporter(*field, QStringLiteral("prompt-section-global"), window);
        QCOMPARE(inWindow, (Frames{{"prompt-section-global", QRectF(35, 55, 120, 0)}}));
        QCOMPARE(componentFrameReporter(*panel, QStringLiteral("self"), *panel),
                 (Frames{{"self", QRectF(0, 0, 300, 200)}}));
    }

    void bubbleOverTheDeckList()
    {
        const auto words = TourPopupBubble::content(DeckConfigStep::selectDeck);
        QVERIFY(words);
        QCOMPARE(words->icon, QStringLiteral("square.stack.3d.up.fill"));
        QCOMPARE(words->title, QStringLiteral("Select a Deck"));
        QCOMPARE(words->message, QStringLiteral("Click 'Configure' on any deck below to set up its AI settings."));
        QCOMPARE(int(words->arrowDirection), int(ArrowDirection::bottom));
        QVERIFY(!words->componentId);
        // Half of the width of 700 gives 350, and the bubble's centre lies 80 below the top.
        QCOMPARE(TourPopupBubble::position(DeckConfigStep::selectDeck, QSizeF(700, 500)), QPointF(350, 80));
        QCOMPARE(TourPopupBubble::arrowOffset(std::nullopt, 350), 0.0);
        // The offset runs from the bubble's centre to the target's centre: 100 + 50 / 2 = 125, and
        // 125 - 350 = -225, so the arrow moves left. Without a target frame, as in the check
        // before, it stays in the middle.
        QCOMPARE(TourPopupBubble::arrowOffset(QRectF(100, 0, 50, 20), 350), -225.0);
    }

    void overlayLetsClicksThroughAndFadesIn()
    {
        Animations::setInstant(true);
        QWidget list;
        list.resize(700, 500);
        auto* overlay = new TourGuideOverlay(DeckConfigStep::selectDeck, {}, false, [] {}, &list);
        overlay->setGeometry(list.rect());
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Even with instant animations the overlay starts in its hidden state. Showing it is what
        // brings opacity and scale to 1, so these checks must come before show.
        QCOMPARE(overlay->popupOpacity(), 0.0);
        QCOMPARE(overlay->popupScale(), 0.9);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list, test::waitLimitMs));
        QCOMPARE(overlay->popupOpacity(), 1.0);
        QCOMPARE(overlay->popupScale(), 1.0);
        TourPopupBubble* bubble = overlay->bubble();
        QCOMPARE(bubble->cardRect().width(), 540);
        QVERIFY(!bubble->findChild<QAbstractButton*>());
        // Drawn whole, title included, clear of the area's top edge.
        QVERIFY(bubble->isVisible());
        // The visible region shrinks where a parent's edge cuts a widget off, so equality with the
        // full rectangle means that nothing of the bubble is lost.
        QCOMPARE(bubble->visibleRegion().boundingRect(), bubble->rect());
        QCOMPARE(test::clippedTexts(&list), QStringList());
        QStringList texts;
        for (QLabel* label : bubble->findChildren<QLabel*>())
            if (label->isVisibleTo(&list) && !label->text().isEmpty())
                texts << label->text();
        QCOMPARE(texts, (QStringList{"Select a Deck", "Click 'Configure' on any deck below to set up its AI settings."}));
        // The card and its arrow as one stack, centred 80 from the top.
        QCOMPARE(bubble->x(), qRound(350 - bubble->width() / 2.0));
        // A bubble taller than 160 would start above the area, so its top is held at 0. At a
        // height of 200, for example, 80 - 100 = -20 becomes 0.
        QCOMPARE(bubble->y(), qMax(0, qRound(80 - bubble->height() / 2.0)));
    }

    // The bubble grows from 0.9 and fades in over 0.35 s when animations run.
    void theBubbleScalesIn()
    {
        Animations::setInstant(false);
        QWidget list;
        list.resize(700, 500);
        auto* overlay = new TourGuideOverlay(DeckConfigStep::selectDeck, {}, false, [] {}, &list);
        overlay->setGeometry(list.rect());
        list.show();
        // Shown, the bubble starts small and transparent and grows into place.
        QCOMPARE(overlay->popupScale(), 0.9);
        // Both start values are read right after show, before the test runs an event loop that
        // could move the animation on. The wait that follows does run one.
        QCOMPARE(overlay->popupOpacity(), 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(overlay->popupScale(), 1.0, test::waitLimitMs);
        QCOMPARE(overlay->popupOpacity(), 1.0);
        Animations::setInstant(true);
    }

    void aModalStepTakesClicksAndShowsItsButton()
    {
        bool next = false;
        // The third argument makes the step modal, and the callback is what the button must reach.
        // The overlay is never shown here, as click() works on a hidden button. The flag is
        // declared first so that it outlives the overlay that refers to it.
        TourGuideOverlay overlay(DeckConfigStep::selectDeck, {}, true, [&next] { next = true; });
        QVERIFY(!overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
        auto* button = overlay.bubble()->findChild<QAbstractButton*>();
        QVERIFY(button);
        button->click();
        QVERIFY(next);
    }
};

CARDORA_TEST(TourGuideTest)
#include "TourGuideTest.moc"
