#pragma once

#include "controls/Binding.h"
#include "model/DeckConfiguration.h"
#include "model/SampleCard.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace cardora {

// What the settings window hands the deck configuration editor it hosts.
// The callbacks are safe to call after the window has gone (they do nothing).
struct DeckEditorRequest {
    QString deckName;
    DeckConfiguration configuration; // the starting values; the editor keeps its own working copy
    // The window's content: the tour targets' frames are reported in its coordinates.
    QWidget* coordinateSpace = nullptr;
    std::function<void(const DeckConfiguration&)> onSave;
    std::function<void()> onCancel;
    std::function<void()> onClose; // closes the settings window
    std::function<void(const DeckConfiguration&)> onShowCardPicker;
    std::function<void(const DeckConfiguration&)> onConfigurationChange;
};

// What the settings window hands the example-card picker it hosts.
struct CardPickerRequest {
    QString deckName;
    QList<qint64> initiallySelectedIds;
    int existingManualCardCount = 0;
    // The deck's sample cards now, so picked notes that are not loaded keep theirs.
    QList<SampleCard> existingSampleCards;
    std::function<void(const QList<qint64>&, const QList<SampleCard>&)> onSelectionChange;
    std::function<void(const QList<qint64>&, const QList<SampleCard>&)> onSave;
    std::function<void()> onClose;
};

// What the settings window hands the onboarding page it hosts.
struct OnboardingPageRequest {
    std::function<void()> onClose;    // the user left the flow early
    std::function<void()> onComplete; // the flow's last step; onClose follows
    // Kept by the window across visits of the page: the deck the onboarding
    // configures and its configuration (none at first).
    Binding<std::optional<QString>> selectedDeckForConfig;
    Binding<std::optional<DeckConfiguration>> deckConfiguration;
};

// The views of other parts of the app that the settings window shows: the
// app supplies them, so this window needs none of their code. A missing
// factory leaves a placeholder that says what belongs there. Each factory
// makes a new widget, owned by the window from then on.
struct SettingsEmbeddedViews {
    std::function<QWidget*(const DeckEditorRequest&)> makeDeckEditor;
    std::function<QWidget*(const CardPickerRequest&)> makeCardPicker;
    std::function<QWidget*(const OnboardingPageRequest&)> makeOnboardingPage;
    // Starts the onboarding over from its first step (each entry into onboarding mode).
    std::function<void()> resetOnboarding;
};

} // namespace cardora
