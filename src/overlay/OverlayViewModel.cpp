/*
 * Fills a new card from the captured text and the preferences, choosing which side gets the text
 * and the cursor reset.
 */
#include "overlay/OverlayViewModel.h"

#include "model/PreferencesManager.h"

namespace cardora {

OverlayViewModel::OverlayViewModel(const QString& text, const PreferencesManager& preferences, QObject* parent)
    : QObject(parent), originalHighlightedText(text)
{
    m_cardType = preferences.preferences().cardType;
    m_grammarType = preferences.preferences().grammarType;
    // Empty text goes to the front even for Grammar, so the cursor reset does too.
    if (m_cardType == QStringLiteral("Grammar") && !text.isEmpty()) {
        m_backText = text;
        setShouldResetFrontCursor(false);
        setShouldResetBackCursor(true);
    } else {
        m_frontText = text;
        setShouldResetFrontCursor(true);
        setShouldResetBackCursor(false);
    }
}

} // namespace cardora
