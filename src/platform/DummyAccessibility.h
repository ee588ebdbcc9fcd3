#pragma once

#include "platform/Accessibility.h"

namespace cardora {

// Never trusted; no application has a focused element.
class DummyAccessibility final : public Accessibility {
public:
    bool isTrusted() override { return false; }
    bool requestTrust() override { return false; }
    QCoro::Task<FocusedSelection> focusedSelection(RunningApplication application) override;
};

} // namespace cardora
