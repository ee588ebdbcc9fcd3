#pragma once

#include "onboarding/DeckConfigStep.h"
#include "onboarding/PopupStep.h"

#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>

#include <optional>

namespace cardora {

// Where the user stands in the guided walkthrough of the onboarding and in
// the guided deck configuration. The hot-key handler, the card editor, the
// settings window, the deck configuration editor and the onboarding set its
// flags; the onboarding and the tour views read them. Nothing is stored:
// every launch starts from the defaults.
//
// Every assignment notifies, also when the value does not change. The
// writers check their own conditions ("only while the walkthrough runs");
// a setter never does.
class OnboardingState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isInGuidedWalkthrough READ isInGuidedWalkthrough WRITE setIsInGuidedWalkthrough NOTIFY isInGuidedWalkthroughChanged)
    Q_PROPERTY(std::optional<cardora::PopupStep> currentPopupStep READ currentPopupStep WRITE setCurrentPopupStep NOTIFY currentPopupStepChanged)
    Q_PROPERTY(bool hasCompletedTextCapture READ hasCompletedTextCapture WRITE setHasCompletedTextCapture NOTIFY hasCompletedTextCaptureChanged)
    Q_PROPERTY(bool hasCompletedGeneration READ hasCompletedGeneration WRITE setHasCompletedGeneration NOTIFY hasCompletedGenerationChanged)
    Q_PROPERTY(bool hasCompletedSave READ hasCompletedSave WRITE setHasCompletedSave NOTIFY hasCompletedSaveChanged)
    Q_PROPERTY(bool isInGuidedDeckConfig READ isInGuidedDeckConfig WRITE setIsInGuidedDeckConfig NOTIFY isInGuidedDeckConfigChanged)
    Q_PROPERTY(std::optional<cardora::DeckConfigStep> currentDeckConfigStep READ currentDeckConfigStep WRITE setCurrentDeckConfigStep NOTIFY currentDeckConfigStepChanged)
    Q_PROPERTY(bool hasSelectedDeck READ hasSelectedDeck WRITE setHasSelectedDeck NOTIFY hasSelectedDeckChanged)
    Q_PROPERTY(bool hasAddedPrompt READ hasAddedPrompt WRITE setHasAddedPrompt NOTIFY hasAddedPromptChanged)
    Q_PROPERTY(bool hasCreatedSampleCard READ hasCreatedSampleCard WRITE setHasCreatedSampleCard NOTIFY hasCreatedSampleCardChanged)
    Q_PROPERTY(bool hasCompletedDeckConfig READ hasCompletedDeckConfig WRITE setHasCompletedDeckConfig NOTIFY hasCompletedDeckConfigChanged)
    Q_PROPERTY(ComponentFrames componentFrames READ componentFrames WRITE setComponentFrames NOTIFY componentFramesChanged)
    Q_PROPERTY(double scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY scrollOffsetChanged)
public:
    // On-screen frames of the tour's target controls, by component id.
    using ComponentFrames = QMap<QString, QRectF>;

    // The one instance of the running application. Tests make their own.
    static OnboardingState& shared();
    explicit OnboardingState(QObject* parent = nullptr);
    ~OnboardingState() override;

    bool isInGuidedWalkthrough() const { return m_isInGuidedWalkthrough; }
    void setIsInGuidedWalkthrough(bool value);
    std::optional<PopupStep> currentPopupStep() const { return m_currentPopupStep; }
    void setCurrentPopupStep(std::optional<PopupStep> value);
    bool hasCompletedTextCapture() const { return m_hasCompletedTextCapture; }
    void setHasCompletedTextCapture(bool value);
    bool hasCompletedGeneration() const { return m_hasCompletedGeneration; }
    void setHasCompletedGeneration(bool value);
    bool hasCompletedSave() const { return m_hasCompletedSave; }
    void setHasCompletedSave(bool value);

    bool isInGuidedDeckConfig() const { return m_isInGuidedDeckConfig; }
    void setIsInGuidedDeckConfig(bool value);
    std::optional<DeckConfigStep> currentDeckConfigStep() const { return m_currentDeckConfigStep; }
    void setCurrentDeckConfigStep(std::optional<DeckConfigStep> value);
    bool hasSelectedDeck() const { return m_hasSelectedDeck; }
    void setHasSelectedDeck(bool value);
    bool hasAddedPrompt() const { return m_hasAddedPrompt; }
    void setHasAddedPrompt(bool value);
    bool hasCreatedSampleCard() const { return m_hasCreatedSampleCard; }
    void setHasCreatedSampleCard(bool value);
    bool hasCompletedDeckConfig() const { return m_hasCompletedDeckConfig; }
    void setHasCompletedDeckConfig(bool value);

    ComponentFrames componentFrames() const { return m_componentFrames; }
    void setComponentFrames(const ComponentFrames& value);
    double scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(double value);

    // Both flows back to their start; the layout facts (componentFrames,
    // scrollOffset) stay.
    void reset();
    // The deck tour from its first step, its flags cleared; the walkthrough
    // is left alone.
    void startGuidedDeckConfig();
    void completeGuidedDeckConfig();

signals:
    void isInGuidedWalkthroughChanged();
    void currentPopupStepChanged();
    void hasCompletedTextCaptureChanged();
    void hasCompletedGenerationChanged();
    void hasCompletedSaveChanged();
    void isInGuidedDeckConfigChanged();
    void currentDeckConfigStepChanged();
    void hasSelectedDeckChanged();
    void hasAddedPromptChanged();
    void hasCreatedSampleCardChanged();
    void hasCompletedDeckConfigChanged();
    void componentFramesChanged();
    void scrollOffsetChanged();

private:
    bool m_isInGuidedWalkthrough = false;
    std::optional<PopupStep> m_currentPopupStep;
    bool m_hasCompletedTextCapture = false;
    bool m_hasCompletedGeneration = false;
    bool m_hasCompletedSave = false;
    bool m_isInGuidedDeckConfig = false;
    std::optional<DeckConfigStep> m_currentDeckConfigStep;
    bool m_hasSelectedDeck = false;
    bool m_hasAddedPrompt = false;
    bool m_hasCreatedSampleCard = false;
    bool m_hasCompletedDeckConfig = false;
    ComponentFrames m_componentFrames;
    double m_scrollOffset = 0;
};

} // namespace cardora
