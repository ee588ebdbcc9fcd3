#pragma once

#include "onboarding/ArrowDirection.h"

#include <QPainterPath>
#include <QRectF>

namespace cardora {

// The filled triangle a tour card points with. It spans its whole box: the
// tip at the middle of the named edge, the base along the opposite edge
// from corner to corner.
class ArrowShape {
public:
    explicit ArrowShape(ArrowDirection direction) : m_direction(direction) {}

    ArrowDirection direction() const { return m_direction; }
    // The closed triangle in rect; degenerate (and invisible) for an empty box.
    QPainterPath path(const QRectF& rect) const;

private:
    ArrowDirection m_direction;
};

} // namespace cardora
