/*
 * Feeds a table of screen areas, window frames and minimum sizes to placement::placedInside and
 * compares the rectangle it returns. Each row is one independent case, and no window or real
 * screen is involved.
 */
#include "TestRegistry.h"

#include "controls/ScreenPlacement.h"

#include <QTest>

using namespace cardora;

class ScreenPlacementTest : public QObject {
    Q_OBJECT
private slots:
    // A window restored from a saved frame lands inside its screen's
    // available area, and is never made smaller than its minimum.
    void placedInside_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 800, 600);
        const QRect second(1920, 24, 1280, 1000); // right of the first, under a panel
        // QSize() is invalid, -1 by -1, and stands for a window without a minimum size.
        QTest::newRow("inside") << screen << QRect(100, 100, 400, 300) << QSize() << QRect(100, 100, 400, 300);
        QTest::newRow("off the left edge") << screen << QRect(-300, 100, 400, 300) << QSize() << QRect(0, 100, 400, 300);
        // The frame would end at 1100, so it moves left until it ends at 800: 800 - 400 = 400. Its
        // size stays the same, as in the other rows where it fits the area.
        QTest::newRow("off the right edge") << screen << QRect(700, 100, 400, 300) << QSize() << QRect(400, 100, 400, 300);
        QTest::newRow("off the bottom edge") << screen << QRect(100, 500, 400, 300) << QSize() << QRect(100, 300, 400, 300);
        QTest::newRow("above the top edge") << screen << QRect(100, -50, 400, 300) << QSize() << QRect(100, 0, 400, 300);
        QTest::newRow("larger than the screen") << screen << QRect(50, 50, 1000, 900) << QSize(360, 330)
                                                << QRect(0, 0, 800, 600);
        // The width shrinks from 1000 to the minimum of 900, not to the screen's 800, and the
        // height from 700 to 600. Placed at 0, 0, the window overhangs by 100 pixels on the right,
        // while its top left corner stays reachable.
        QTest::newRow("minimum larger than the screen: title strip kept")
            << screen << QRect(300, 200, 1000, 700) << QSize(900, 330) << QRect(0, 0, 900, 600);
        // Limits count from the area's own origin: 1800 becomes 1920, not 0, while y stays 100
        // because it is already below 24.
        QTest::newRow("second screen, off its left edge into the first")
            << second << QRect(1800, 100, 400, 300) << QSize() << QRect(1920, 100, 400, 300);
        QTest::newRow("second screen, under its panel") << second << QRect(2000, 0, 400, 300) << QSize()
                                                        << QRect(2000, 24, 400, 300);
        QTest::newRow("no screen: unchanged") << QRect() << QRect(-300, 100, 400, 300) << QSize()
                                              << QRect(-300, 100, 400, 300);
    }
    void placedInside()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, frame);
        QFETCH(QSize, minimum);
        QFETCH(QRect, placed);
        // The function takes the frame first, unlike the table, whose first column is the area.
        QCOMPARE(placement::placedInside(frame, area, minimum), placed);
    }
};

CARDORA_TEST(ScreenPlacementTest)
#include "ScreenPlacementTest.moc"
