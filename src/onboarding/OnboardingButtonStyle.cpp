/*
 * Styles an onboarding button in two steps: font, padding and radius are set once, then colours,
 * stroke and cursor follow the enabled state.
 */
#include "onboarding/OnboardingButtonStyle.h"

#include "controls/ChromelessButton.h"
#include "controls/HexColor.h"
#include "controls/Theme.h"

namespace cardora {

namespace {
constexpr double kDisabledOpacity = 0.4;

QColor accent()
{
    return colorFromHex(QStringLiteral("1f2937"));
}
} // namespace

void applyPrimaryButtonStyle(ChromelessButton* button, bool isSecondary)
{
    button->setFont(Theme::systemFont(16, QFont::DemiBold));
    button->setPadding(QMargins(32, 14, 32, 14));
    button->setRadius(12);
    setPrimaryButtonEnabled(button, isSecondary, button->isEnabled());
}

// The variant is not stored, so later calls must pass the same isSecondary; both branches set
// foreground, fill and stroke, leaving nothing of an earlier state.
void setPrimaryButtonEnabled(ChromelessButton* button, bool isSecondary, bool enabled)
{
    button->setEnabled(enabled);
    const double opacity = enabled ? 1.0 : kDisabledOpacity;
    if (isSecondary) {
        button->setForeground(Theme::withOpacity(accent(), opacity));
        button->setFill(Qt::transparent);
        button->setStroke(Theme::withOpacity(accent(), opacity), 2);
    } else {
        // A disabled label fades only to 0.8 while the fill drops to 0.4, so the text stays
        // stronger than the button behind it.
        button->setForeground(Theme::withOpacity(Theme::white(), enabled ? 1.0 : 0.8));
        button->setFill(Theme::withOpacity(accent(), opacity));
        button->setStroke(Qt::transparent, 0);
    }
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace cardora
