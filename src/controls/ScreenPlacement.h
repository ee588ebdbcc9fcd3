#pragma once

#include <QRect>

#include <optional>

namespace cardora::placement {

// The available area of the screen a window frame belongs to: the screen under
// its title strip (the part the user grabs), else the primary screen. Empty
// when there is no screen at all.
QRect screenAreaFor(const QRect& frame);

// The frame moved (never resized) so that it lies inside the area; a frame
// larger than the area keeps its top-left corner, the title strip, in it.
QPoint keptInside(const QRect& frame, const QRect& area);

// The frame on the screen it belongs to: no larger than the area where the
// minimum allows, and moved inside it.
QRect placedOnScreen(const QRect& frame, const QSize& minimumSize = {});
QRect placedInside(const QRect& frame, const QRect& area, const QSize& minimumSize = {});

} // namespace cardora::placement
