/*
 * Runs value animations and widget fades behind one process-wide switch, g_instant. A fade is
 * built on run(): an opacity effect follows the values, and the finished callback removes it and
 * sets plain visibility. The running fade is a named direct child of the widget, which is how a
 * later call finds it to stop it or to ask where it is heading.
 */
#include "controls/Animations.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace cardora {

namespace {
// Read once at start-up: unset, zero or non-numeric means animated. setInstant overrides it for
// animations begun afterwards; those already running go on.
bool g_instant = qEnvironmentVariableIntValue("CARDORA_INSTANT_ANIMATIONS") != 0;
const char* const kFadeName = "cardora-fade";
const char* const kFadesIn = "cardora-fades-in";
} // namespace

bool Animations::instant()
{
    return g_instant;
}

void Animations::setInstant(bool instant)
{
    g_instant = instant;
}

QVariantAnimation* Animations::run(QObject* context, const QVariant& from, const QVariant& to, int durationMs,
                                   QEasingCurve::Type curve, std::function<void(const QVariant&)> apply,
                                   std::function<void()> finished)
{
    if (g_instant || durationMs <= 0) {
        apply(to);
        if (finished)
            finished();
        return nullptr;
    }
    auto* animation = new QVariantAnimation(context);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [apply = std::move(apply)](const QVariant& value) { apply(value); });
    if (finished)
        QObject::connect(animation, &QVariantAnimation::finished, animation, std::move(finished));
    // The animation deletes itself when it ends or is stopped, so a caller that keeps the returned
    // pointer needs a QPointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

void Animations::setVisibleFaded(QWidget* widget, bool visible, int durationMs, QEasingCurve::Type curve)
{
    if (!widget)
        return;
    // This must come before the effect is replaced: the old animation holds a raw pointer to an
    // effect that setGraphicsEffect deletes. Stopping midway does not run its finished callback,
    // so the old end state is not applied.
    if (auto* running = widget->findChild<QVariantAnimation*>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly)) {
        running->stop();
        running->deleteLater();
        // deleteLater leaves the object a child until the event loop runs; without its name,
        // findChild no longer takes it for a running fade.
        running->setObjectName(QString());
    }
    // isHidden tells the widget's own state even while a parent is hidden. A widget still fading
    // out counts as visible, so asking to show it then skips the fade and restores full opacity at
    // once.
    const bool wasVisible = !widget->isHidden();
    if (g_instant || durationMs <= 0 || wasVisible == visible) {
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(visible);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(visible ? 0.0 : 1.0);
    widget->setGraphicsEffect(effect);
    // A fade in needs the widget shown from the start, at opacity 0; a fade out hides it only in
    // the finished callback.
    if (visible)
        widget->show();
    QPointer<QWidget> target(widget);
    auto* animation = run(
        widget, visible ? 0.0 : 1.0, visible ? 1.0 : 0.0, durationMs, curve,
        [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); },
        [target, visible]() {
            if (!target)
                return;
            target->setGraphicsEffect(nullptr);
            target->setVisible(visible);
        });
    if (animation) {
        animation->setObjectName(QLatin1String(kFadeName));
        animation->setProperty(kFadesIn, visible);
    }
}

bool Animations::fadesToVisible(const QWidget* widget)
{
    if (!widget)
        return false;
    if (const auto* running =
            widget->findChild<QVariantAnimation*>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly))
        return running->property(kFadesIn).toBool();
    return !widget->isHidden();
}

} // namespace cardora
