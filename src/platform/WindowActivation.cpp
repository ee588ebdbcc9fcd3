/*
 * Gives the portable defaults: activate() and startMove() go through QWindow, while the other
 * operations do nothing or return fixed answers, for a platform version to override.
 */
#include "platform/WindowActivation.h"

#include <QGuiApplication>
#include <QWindow>

namespace cardora {

WindowActivation::~WindowActivation() = default;

void WindowActivation::prepare(QWindow*) {}

// The key press time goes unused, since requestActivate() takes no time argument.
void WindowActivation::activate(QWindow* window, quint32)
{
    if (!window)
        return;
    // The offscreen platform of tests and screenshots has no stacking order.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        window->raise();
    window->requestActivate();
}

std::optional<quint32> WindowActivation::keyCodeOfKeyName(const char*) const
{
    return std::nullopt;
}

bool WindowActivation::hasCompositor() const
{
    return true;
}

std::optional<WindowActivation::Pointer> WindowActivation::pointerNow() const
{
    return std::nullopt;
}

bool WindowActivation::startMove(QWindow* window, QPoint) const
{
    // A null window gives false without asking Qt.
    return window && window->startSystemMove();
}

void WindowActivation::cancelMove(QWindow*) const {}

} // namespace cardora
