#include "platform/KeyboardTap.h"

#include "platform/x11/X11KeyboardTap.h"

namespace cardora {

KeyboardTap::~KeyboardTap() = default;

KeyboardTap::Factory KeyboardTap::systemFactory()
{
    return [](Callback callback) -> std::unique_ptr<KeyboardTap> {
        return X11KeyboardTap::create(std::move(callback));
    };
}

} // namespace cardora
