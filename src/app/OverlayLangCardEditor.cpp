/*
 * Passes the workflow's reads and writes on to whatever overlay is up at that moment. Nothing is
 * cached: each call asks m_window again, so a result that arrives after the overlay has gone is
 * dropped, and reads then give empty values. Card state goes to the view model, while content, the
 * generated mark and the frame go through the window.
 */
#include "app/OverlayLangCardEditor.h"

// OverlayWindow.h needs the complete content view.
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"

namespace cardora {

OverlayViewModel* OverlayLangCardEditor::card() const
{
    OverlayWindow* window = m_window();
    return window ? window->viewModel() : nullptr;
}

bool OverlayLangCardEditor::hasCard() const
{
    return card() != nullptr;
}

// A QPointer turns null when its card is destroyed, so a caller that kept one across a wait cannot
// mistake a new card at the same address for the old one.
QPointer<const QObject> OverlayLangCardEditor::cardIdentity() const
{
    return QPointer<const QObject>(card());
}

QString OverlayLangCardEditor::cardType() const
{
    OverlayViewModel* shown = card();
    return shown ? shown->cardType() : QString();
}

void OverlayLangCardEditor::setCharacterLimitWarning(const std::optional<QString>& warning)
{
    if (OverlayViewModel* shown = card())
        shown->setCharacterLimitWarning(warning);
}

void OverlayLangCardEditor::setIsGenerating(bool generating)
{
    if (OverlayViewModel* shown = card())
        shown->setIsGenerating(generating);
}

void OverlayLangCardEditor::setAiError(const std::optional<QString>& error)
{
    if (OverlayViewModel* shown = card())
        shown->setAiError(error);
}

void OverlayLangCardEditor::setTranslation(const std::optional<QString>& translation)
{
    if (OverlayViewModel* shown = card())
        shown->setTranslation(translation);
}

void OverlayLangCardEditor::setIsPendingImagePicker(bool pending)
{
    if (OverlayViewModel* shown = card())
        shown->setIsPendingImagePicker(pending);
}

void OverlayLangCardEditor::setAiGeneratedCardType(const std::optional<QString>& cardType)
{
    // Assigned straight to the field, unlike the setters used for the other card values.
    if (OverlayViewModel* shown = card())
        shown->aiGeneratedCardType = cardType;
}

void OverlayLangCardEditor::updateContent(const QString& front, const QString& back)
{
    if (OverlayWindow* window = m_window())
        window->updateContent(front, back);
}

void OverlayLangCardEditor::markAIGenerated(bool generated)
{
    if (OverlayWindow* window = m_window())
        window->markAIGenerated(generated);
}

QRectF OverlayLangCardEditor::frame() const
{
    OverlayWindow* window = m_window();
    // Without a window the rectangle is a null one, which callers can test with isNull.
    return window ? QRectF(window->frameGeometry()) : QRectF();
}

} // namespace cardora
