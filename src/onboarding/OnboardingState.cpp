/*
 * Holds the progress flags of the two guided flows and tells listeners about each assignment. The
 * setters pass their member and its signal to assignAndNotify(), and the flow methods are built
 * from those setters, so listeners hear of a reset or a tour start as a series of single changes.
 * The first instance constructed registers itself as the shared one and must exist before shared()
 * is called.
 */
#include "onboarding/OnboardingState.h"

#include "base/NotifyingSetter.h"

namespace cardora {

namespace {
// Not owned: it points at the registered instance and is cleared by that instance's destructor.
OnboardingState* sharedState = nullptr;
} // namespace

OnboardingState& OnboardingState::shared()
{
    // The assertion is active in debug builds only; a release build would dereference the null
    // pointer.
    Q_ASSERT(sharedState);
    return *sharedState;
}

OnboardingState::OnboardingState(QObject* parent) : QObject(parent)
{
    // Later instances leave the registration alone, so a second object can exist without taking
    // over shared().
    if (!sharedState)
        sharedState = this;
}

OnboardingState::~OnboardingState()
{
    // Only the registered instance clears the pointer. Others still alive do not move up; the next
    // one constructed does.
    if (sharedState == this)
        sharedState = nullptr;
}

void OnboardingState::setIsInGuidedWalkthrough(bool value)
{
    // Member and signal have to match: with another property's signal, listeners to this one would
    // miss the change.
    assignAndNotify(this, m_isInGuidedWalkthrough, value, &OnboardingState::isInGuidedWalkthroughChanged);
}

void OnboardingState::setCurrentPopupStep(std::optional<PopupStep> value)
{
    assignAndNotify(this, m_currentPopupStep, value, &OnboardingState::currentPopupStepChanged);
}

void OnboardingState::setHasCompletedTextCapture(bool value)
{
    assignAndNotify(this, m_hasCompletedTextCapture, value, &OnboardingState::hasCompletedTextCaptureChanged);
}

void OnboardingState::setHasCompletedGeneration(bool value)
{
    assignAndNotify(this, m_hasCompletedGeneration, value, &OnboardingState::hasCompletedGenerationChanged);
}

void OnboardingState::setHasCompletedSave(bool value)
{
    assignAndNotify(this, m_hasCompletedSave, value, &OnboardingState::hasCompletedSaveChanged);
}

void OnboardingState::setIsInGuidedDeckConfig(bool value)
{
    assignAndNotify(this, m_isInGuidedDeckConfig, value, &OnboardingState::isInGuidedDeckConfigChanged);
}

void OnboardingState::setCurrentDeckConfigStep(std::optional<DeckConfigStep> value)
{
    assignAndNotify(this, m_currentDeckConfigStep, value, &OnboardingState::currentDeckConfigStepChanged);
}

void OnboardingState::setHasSelectedDeck(bool value)
{
    assignAndNotify(this, m_hasSelectedDeck, value, &OnboardingState::hasSelectedDeckChanged);
}

void OnboardingState::setHasAddedPrompt(bool value)
{
    assignAndNotify(this, m_hasAddedPrompt, value, &OnboardingState::hasAddedPromptChanged);
}

void OnboardingState::setHasCreatedSampleCard(bool value)
{
    assignAndNotify(this, m_hasCreatedSampleCard, value, &OnboardingState::hasCreatedSampleCardChanged);
}

void OnboardingState::setHasCompletedDeckConfig(bool value)
{
    assignAndNotify(this, m_hasCompletedDeckConfig, value, &OnboardingState::hasCompletedDeckConfigChanged);
}

// Replaces the whole map. The getter returns a copy, so changing one frame means reading the map,
// editing it and setting it again.
void OnboardingState::setComponentFrames(const ComponentFrames& value)
{
    assignAndNotify(this, m_componentFrames, value, &OnboardingState::componentFramesChanged);
}

void OnboardingState::setScrollOffset(double value)
{
    assignAndNotify(this, m_scrollOffset, value, &OnboardingState::scrollOffsetChanged);
}

// Each line notifies on its own, so a directly connected listener can see a half-reset state, for
// example the walkthrough flag already false while currentPopupStep still holds a step.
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

// The tour flag is raised before the step is set and the old flags are cleared. A listener
// directly connected to the first signal can therefore still read hasCompletedDeckConfig as true
// from an earlier run.
void OnboardingState::startGuidedDeckConfig()
{
    setIsInGuidedDeckConfig(true);
    setCurrentDeckConfigStep(DeckConfigStep::selectDeck);
    setHasSelectedDeck(false);
    setHasAddedPrompt(false);
    setHasCreatedSampleCard(false);
    setHasCompletedDeckConfig(false);
}

// The flags for deck, prompt and sample card keep their values until the next start or reset().
void OnboardingState::completeGuidedDeckConfig()
{
    setIsInGuidedDeckConfig(false);
    setCurrentDeckConfigStep(std::nullopt);
    setHasCompletedDeckConfig(true);
}

} // namespace cardora
