#include "platform/WindowActivation.h"

#include <QWindow>

namespace cardora {

WindowActivation::~WindowActivation() = default;

void WindowActivation::prepare(QWindow*) {}

void WindowActivation::activate(QWindow* window, quint32)
{
    if (!window)
        return;
    window->raise();
    window->requestActivate();
}

std::optional<quint32> WindowActivation::keyCodeOfKeyName(const char*) const
{
    return std::nullopt;
}

} // namespace cardora
