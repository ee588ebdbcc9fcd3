/*
 * Turns a box and the stored direction into a closed three-point path: the switch picks points
 * from the box's edges and midlines, and one shared tail draws them.
 */
#include "onboarding/ArrowShape.h"

namespace cardora {

QPainterPath ArrowShape::path(const QRectF& rect) const
{
    const double minX = rect.left(), midX = rect.center().x(), maxX = rect.right();
    const double minY = rect.top(), midY = rect.center().y(), maxY = rect.bottom();
    QPointF tip, second, third;
    // In a 20 by 10 box at the origin, top puts the tip at (10, 0) and the base from (0, 10) to
    // (20, 10).
    switch (m_direction) {
    case ArrowDirection::top: tip = {midX, minY}, second = {minX, maxY}, third = {maxX, maxY}; break;
    case ArrowDirection::bottom: tip = {midX, maxY}, second = {minX, minY}, third = {maxX, minY}; break;
    case ArrowDirection::left: tip = {minX, midY}, second = {maxX, minY}, third = {maxX, maxY}; break;
    case ArrowDirection::right: tip = {maxX, midY}, second = {minX, minY}, third = {minX, maxY}; break;
    }
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(second);
    path.lineTo(third);
    path.closeSubpath();
    return path;
}

} // namespace cardora
