#pragma once

namespace cardora {

// The stages of the onboarding's guided walkthrough, in order.
enum class PopupStep {
    captureExplanation,
    generatePrompt,
    savePrompt,
};

} // namespace cardora
