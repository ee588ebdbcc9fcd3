/*
 * Places window frames on screens: placedOnScreen() picks the screen area for a frame, then
 * placedInside() settles the size first and the position second, because the position depends on
 * the final size.
 */
#include "controls/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace cardora::placement {

namespace {
constexpr int titleStripHeight = 40;
}

QRect screenAreaFor(const QRect& frame)
{
    const QRect strip(frame.topLeft(), QSize(std::max(frame.width(), 1), titleStripHeight));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(strip))
            return screen->availableGeometry();
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return {};
}

QPoint keptInside(const QRect& frame, const QRect& area)
{
    // With area left 0 and width 1000, a frame 300 wide at 900 moves to 700; one 1200 wide gets
    // -200, which the outer max lifts to 0.
    const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
    return QPoint(x, y);
}

QRect placedInside(const QRect& frame, const QRect& area, const QSize& minimumSize)
{
    if (area.isEmpty())
        return frame;
    // The minimum is applied last, so it wins over the area.
    const QSize size = frame.size().boundedTo(area.size()).expandedTo(minimumSize);
    const QRect sized(frame.topLeft(), size);
    return QRect(keptInside(sized, area), size);
}

QRect placedOnScreen(const QRect& frame, const QSize& minimumSize)
{
    return placedInside(frame, screenAreaFor(frame), minimumSize);
}

} // namespace cardora::placement
