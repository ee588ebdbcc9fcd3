/*
 * Merges reported rectangles into one table and measures a widget's rectangle in another widget's
 * coordinates.
 */
#include "onboarding/ComponentFramePreferenceKey.h"

#include <QWidget>

namespace cardora {

void ComponentFramePreferenceKey::reduce(Value& folded, const std::function<Value()>& nextValue)
{
    const Value next = nextValue();
    for (auto it = next.begin(); it != next.end(); ++it)
        folded.insert(it.key(), it.value());
}

ComponentFramePreferenceKey::Value componentFrameReporter(const QWidget& measured, const QString& id,
                                                          const QWidget& space)
{
    // mapTo accepts only an ancestor, and isAncestorOf is false for the widget itself and for one
    // in another window, so those cases are handled apart; measuring a widget in itself gives the
    // origin (0, 0).
    QPoint origin;
    if (&space == &measured)
        origin = QPoint(0, 0);
    else if (space.isAncestorOf(&measured))
        origin = measured.mapTo(&space, QPoint(0, 0));
    else
        origin = space.mapFromGlobal(measured.mapToGlobal(QPoint(0, 0)));
    return {{id, QRectF(origin, QSizeF(measured.size()))}};
}

} // namespace cardora
