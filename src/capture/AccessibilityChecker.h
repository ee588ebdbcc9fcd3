#pragma once

namespace cardora {

class Accessibility;

// Static operations on the accessibility trust; never instantiated.
class AccessibilityChecker {
public:
    AccessibilityChecker() = delete;

    // Asks for trust with the prompt on, later on the main thread, and logs
    // the answer. Returns at once.
    static void requestPermissionPrompt(Accessibility& accessibility);
};

} // namespace cardora
