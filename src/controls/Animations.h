#pragma once

#include <QEasingCurve>
#include <QVariant>

#include <functional>

class QObject;
class QVariantAnimation;
class QWidget;

namespace cardora {

// Every animation of the windows goes through here, so that one switch can
// make them all instant: tests and screenshots then see the end state at once.
class Animations {
public:
    static bool instant();
    static void setInstant(bool instant);

    // Animates from..to over durationMs, calling apply with each value. The
    // animation belongs to context and dies with it. When instant, apply runs
    // once with `to` and finished runs before this returns (nullptr result).
    static QVariantAnimation* run(QObject* context, const QVariant& from, const QVariant& to, int durationMs,
                                  QEasingCurve::Type curve, std::function<void(const QVariant&)> apply,
                                  std::function<void()> finished = {});

    // Shows or hides a widget with a fade (the end state is plain visibility).
    // A fade still running on the same widget is stopped first.
    static void setVisibleFaded(QWidget* widget, bool visible, int durationMs,
                                QEasingCurve::Type curve = QEasingCurve::InOutQuad);
    // Whether the widget is shown once its fade, if one runs, ends: one
    // fading out still shows, but is on its way to hidden.
    static bool fadesToVisible(const QWidget* widget);

    // The platform's default animation and the common ones of the pages.
    static constexpr int defaultMs = 350;
};

} // namespace cardora
