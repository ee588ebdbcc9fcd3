#include "onboarding/OnboardingState.h"

namespace cardora {

OnboardingState& OnboardingState::shared()
{
    static OnboardingState instance;
    return instance;
}

OnboardingState::OnboardingState(QObject* parent) : QObject(parent) {}

void OnboardingState::setIsInGuidedWalkthrough(bool value)
{
    m_isInGuidedWalkthrough = value;
    emit isInGuidedWalkthroughChanged(value);
}

void OnboardingState::setCurrentPopupStep(std::optional<PopupStep> value)
{
    m_currentPopupStep = value;
    emit currentPopupStepChanged(value);
}

void OnboardingState::setHasCompletedTextCapture(bool value)
{
    m_hasCompletedTextCapture = value;
    emit hasCompletedTextCaptureChanged(value);
}

void OnboardingState::setHasCompletedGeneration(bool value)
{
    m_hasCompletedGeneration = value;
    emit hasCompletedGenerationChanged(value);
}

void OnboardingState::setHasCompletedSave(bool value)
{
    m_hasCompletedSave = value;
    emit hasCompletedSaveChanged(value);
}

void OnboardingState::setIsInGuidedDeckConfig(bool value)
{
    m_isInGuidedDeckConfig = value;
    emit isInGuidedDeckConfigChanged(value);
}

void OnboardingState::setCurrentDeckConfigStep(std::optional<DeckConfigStep> value)
{
    m_currentDeckConfigStep = value;
    emit currentDeckConfigStepChanged(value);
}

void OnboardingState::setHasSelectedDeck(bool value)
{
    m_hasSelectedDeck = value;
    emit hasSelectedDeckChanged(value);
}

void OnboardingState::setHasAddedPrompt(bool value)
{
    m_hasAddedPrompt = value;
    emit hasAddedPromptChanged(value);
}

void OnboardingState::setHasCreatedSampleCard(bool value)
{
    m_hasCreatedSampleCard = value;
    emit hasCreatedSampleCardChanged(value);
}

void OnboardingState::setHasCompletedDeckConfig(bool value)
{
    m_hasCompletedDeckConfig = value;
    emit hasCompletedDeckConfigChanged(value);
}

void OnboardingState::setComponentFrames(const ComponentFrames& value)
{
    m_componentFrames = value;
    emit componentFramesChanged(value);
}

void OnboardingState::setScrollOffset(double value)
{
    m_scrollOffset = value;
    emit scrollOffsetChanged(value);
}

void OnboardingState::reset()
{
    setIsInGuidedWalkthrough(false);
    setCurrentPopupStep(std::nullopt);
    setHasCompletedTextCapture(false);
    setHasCompletedGeneration(false);
    setHasCompletedSave(false);
    setIsInGuidedDeckConfig(false);
    setCurrentDeckConfigStep(std::nullopt);
    setHasSelectedDeck(false);
    setHasAddedPrompt(false);
    setHasCreatedSampleCard(false);
    setHasCompletedDeckConfig(false);
}

void OnboardingState::startGuidedDeckConfig()
{
    setIsInGuidedDeckConfig(true);
    setCurrentDeckConfigStep(DeckConfigStep::selectDeck);
    setHasSelectedDeck(false);
    setHasAddedPrompt(false);
    setHasCreatedSampleCard(false);
    setHasCompletedDeckConfig(false);
}

void OnboardingState::completeGuidedDeckConfig()
{
    setIsInGuidedDeckConfig(false);
    setCurrentDeckConfigStep(std::nullopt);
    setHasCompletedDeckConfig(true);
}

} // namespace cardora
