#pragma once

#include <QMap>
#include <QRectF>
#include <QString>

#include <functional>

class QWidget;

namespace cardora {

// How controls publish their rectangles, by component id, so that an
// ancestor can collect them into one table for the tour (the deck editor
// hands the table to OnboardingState::componentFrames).
struct ComponentFramePreferenceKey {
    using Value = QMap<QString, QRectF>;

    static Value defaultValue() { return {}; }
    // Folds the next report into folded: new ids are added, an id already
    // there takes the later rectangle, ids the next report lacks remain.
    static void reduce(Value& folded, const std::function<Value()>& nextValue);
};

// The one-entry report {id: the measured widget's frame in space}. An
// empty frame is reported as it is; a widget in another window is mapped
// through the screen.
ComponentFramePreferenceKey::Value componentFrameReporter(const QWidget& measured, const QString& id,
                                                          const QWidget& space);

} // namespace cardora
