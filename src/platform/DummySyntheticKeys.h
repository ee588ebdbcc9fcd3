#pragma once

#include "platform/SyntheticKeys.h"

namespace cardora {

// Sends nothing; the second copy reports why.
class DummySyntheticKeys final : public SyntheticKeys {
public:
    void releaseHeldModifiers() override {}
    void postCopyKeyDown() override {}
    void postCopyKeyUp() override {}
    std::optional<QString> sendCopyToFocusWindow() override { return QStringLiteral("No X11 display"); }
};

} // namespace cardora
