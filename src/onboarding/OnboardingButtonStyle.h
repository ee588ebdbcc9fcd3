#pragma once

namespace cardora {

class ChromelessButton;

// The onboarding's primary button look for buttons that also show a symbol
// or a progress indicator: white on "1f2937", or "1f2937" with a 2-pixel
// outline when secondary; 16-pixel semibold text, padding 32 × 14, corners
// of 12. A disabled button is drawn faded.
void applyPrimaryButtonStyle(ChromelessButton* button, bool isSecondary);
void setPrimaryButtonEnabled(ChromelessButton* button, bool isSecondary, bool enabled);

} // namespace cardora
