#pragma once

#include "base/LinuxTexts.h"
#include "base/PendingNotices.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayFrameRules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace cardora {

class OnboardingState;
class OverlayCardSaver;
class OverlayGrammarActions;
class OverlayLanguageWorkflows;
class OverlayViewModel;
class PreferencesManager;

// The editor of one showing: its own state (deck, focus, switches, the
// create step's status) and everything the user does in it; the save roads
// and the grammar exercise builder are parts of their own that work on it.
// The view shows it and forwards input; tests drive it without widgets.
class OverlayEditorState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedDeck READ selectedDeck WRITE setSelectedDeck NOTIFY selectedDeckChanged)
    Q_PROPERTY(QString frontSelectedText READ frontSelectedText WRITE setFrontSelectedText NOTIFY frontSelectedTextChanged)
    Q_PROPERTY(QString backSelectedText READ backSelectedText WRITE setBackSelectedText NOTIFY backSelectedTextChanged)
    Q_PROPERTY(FocusedField focusedField READ focusedField WRITE setFocusedField NOTIFY focusedFieldChanged)
    Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isSuccess READ isSuccess WRITE setIsSuccess NOTIFY isSuccessChanged)
    Q_PROPERTY(bool isNotice READ isNotice NOTIFY isNoticeChanged)
    Q_PROPERTY(bool isCreating READ isCreating WRITE setIsCreating NOTIFY isCreatingChanged)
    Q_PROPERTY(bool aiEnabled READ aiEnabled WRITE setAiEnabled NOTIFY aiEnabledChanged)
    Q_PROPERTY(bool showApiKeyWarning READ showApiKeyWarning WRITE setShowApiKeyWarning NOTIFY showApiKeyWarningChanged)
    Q_PROPERTY(bool isHandlingToggle READ isHandlingToggle WRITE setIsHandlingToggle NOTIFY isHandlingToggleChanged)
    Q_PROPERTY(bool showStrokeOrder READ showStrokeOrder WRITE setShowStrokeOrder NOTIFY showStrokeOrderChanged)
    Q_PROPERTY(bool hideAllLabels READ hideAllLabels WRITE setHideAllLabels NOTIFY hideAllLabelsChanged)

public:
    // The slot that should hold the keyboard focus.
    enum class FocusedField { front, back, image };
    Q_ENUM(FocusedField)

    struct Services {
        PreferencesManager& preferences;
        OverlayCoordinator& coordinator;
        OverlayLanguageWorkflows& workflows;
        OnboardingState* onboarding = nullptr;
        // Whether Anki has the image-occlusion note type (the panel's last check).
        std::function<bool()> imageOcclusionAvailable;
    };

    // Builds the editor for a new view model: the initial deck, the reset of
    // a card type the deck does not offer, the switches from the
    // preferences, the first focus, and the recent-card prefetch.
    OverlayEditorState(OverlayViewModel* viewModel, QStringList availableDecks, Services services,
                       QObject* parent = nullptr);
    ~OverlayEditorState() override;

    OverlayViewModel* viewModel() const { return m_viewModel; }
    const QStringList& availableDecks() const { return m_availableDecks; }
    OverlayCoordinator& coordinator() const { return m_services.coordinator; }
    PreferencesManager& preferences() const { return m_services.preferences; }

    // The card types a deck offers, in menu order.
    QStringList availableCardTypes(const QString& deckName) const;
    static QStringList availableCardTypes(const PreferencesManager& preferences, bool imageOcclusionAvailable,
                                          const QString& deckName);
    // The deck's target language is exactly "zh" or "ja".
    bool deckHasStrokeOrder(const QString& deckName) const;

    // Set by the panel.
    std::function<void(const OverlayFrameRules::HeightReport&)> onWindowHeightUpdate;
    std::function<void(const QString&)> onDeckSelectionChange;
    // Whether this editor is the one the panel shows right now.
    std::function<bool()> isShown;
    // Runs an action after a delay (a status line that goes, the editor that
    // closes after a save); unset, a timer of this state's runs it.
    std::function<void(int ms, std::function<void()> action)> schedule;

    // What the editor offers changed (Anki answered whether it has the
    // occlusion note type): a card type no longer offered falls back to Basic.
    void availableCardTypesChanged();

    OverlayFrameRules::HeightReport heightReport() const;
    void notifyHeightChange();

    // After a change the user made to a settings file (a choice here, the
    // panel's frame): the first one that the store does not save says so in
    // the status line, with why, as a notice (isNotice); the notice goes
    // once a write of that file succeeds, and a later failure is told again.
    // A notice that goes, or a failure's line that goes, lets the notice of
    // the other file show again while its change still is not kept.
    void noticeIfNotKept(const QString& path);
    void noticeIfNotKept(); // of preferences.json
    static inline const QString& settingsNotKeptNotice = texts::settingsNotKeptNotice;
    static inline const QString& framesNotKeptNotice = texts::editorPlaceNotKeptNotice;
    static inline const QString& settingsNotSavedNotice = texts::settingsNotSavedNotice;
    static inline const QString& framesNotSavedNotice = texts::editorPlaceNotSavedNotice;
    // How long a saved card's outcome shows before the editor closes.
    static constexpr int closeAfterSuccessMs = 1000;
    static constexpr int closeAfterNoticeMs = 4000;

    // User actions.
    void chooseDeck(const QString& deckName);
    void chooseCardType(const QString& cardType);
    void chooseGrammarType(const QString& grammarType);
    void dismissFromOverlay();
    void retryAnkiConnection();
    void wrapSelectionInNewCloze();
    void wrapSelectionInSameCloze();
    void handleQuestionTab(bool sideBySide);
    void handleAnswerTab(const QString& selectedText, bool sideBySide);
    void handleAnswerFocusGained();
    void invertQuestionAndAnswer();
    void regenerateFromCapturedText();
    void createCard();
    bool canCreate() const;

    // What the question header offers.
    bool showsInvertButton() const;
    bool showsRegenerateButton() const;

    QString selectedDeck() const { return m_selectedDeck; }
    void setSelectedDeck(const QString& value);
    QString frontSelectedText() const { return m_frontSelectedText; }
    void setFrontSelectedText(const QString& value);
    QString backSelectedText() const { return m_backSelectedText; }
    void setBackSelectedText(const QString& value);
    FocusedField focusedField() const { return m_focusedField; }
    void setFocusedField(FocusedField value);
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    void setStatusMessage(const std::optional<QString>& value);
    bool isSuccess() const { return m_isSuccess; }
    void setIsSuccess(bool value);
    // The status line warns of something that is not kept, rather than
    // telling how an action ended. Any other status message ends it.
    bool isNotice() const { return m_isNotice; }
    bool isCreating() const { return m_isCreating; }
    void setIsCreating(bool value);
    bool aiEnabled() const { return m_aiEnabled; }
    void setAiEnabled(bool value);
    bool showApiKeyWarning() const { return m_showApiKeyWarning; }
    void setShowApiKeyWarning(bool value);
    bool isHandlingToggle() const { return m_isHandlingToggle; }
    void setIsHandlingToggle(bool value);
    bool showStrokeOrder() const { return m_showStrokeOrder; }
    void setShowStrokeOrder(bool value);
    bool hideAllLabels() const { return m_hideAllLabels; }
    void setHideAllLabels(bool value);

signals:
    void selectedDeckChanged();
    void frontSelectedTextChanged();
    void backSelectedTextChanged();
    void focusedFieldChanged();
    void statusMessageChanged();
    void isSuccessChanged();
    void isNoticeChanged();
    void isCreatingChanged();
    void aiEnabledChanged();
    void showApiKeyWarningChanged();
    void isHandlingToggleChanged();
    void showStrokeOrderChanged();
    void hideAllLabelsChanged();

private:
    void handleDeckChange(const QString& deckName);
    // Basic, when the selected deck does not offer the card's type; logs with
    // the type and the deck put into logFormat.
    void fallBackWhenUnavailable(const QString& logFormat);
    void handleCardTypeChange(const QString& cardType);
    void handleAIToggle(bool on);
    void refuseAIToggle();
    // saved: the note, or nothing for a failed save; failureStatus: the
    // status line for a failed one (saveFailureStatus). A note saved with a
    // notice shows the notice (isNotice) instead of the success.
    void finishCardCreation(const std::optional<OverlayCoordinator::SavedCard>& saved, const QString& errorText,
                            const QString& description, const QString& failureStatus);
    std::optional<QString> deckLanguage() const;
    QString deckGender() const;
    void later(std::function<void()> action);
    void after(int ms, std::function<void()> action);

    // The save step's completion: isCreating off, then the result shown.
    static QCoro::Task<void> runSave(QPointer<OverlayEditorState> self, OverlayCoordinator::SaveRequest request);

    QPointer<OverlayViewModel> m_viewModel;
    QStringList m_availableDecks;
    Services m_services;

    QString m_selectedDeck;
    QString m_frontSelectedText;
    QString m_backSelectedText;
    FocusedField m_focusedField = FocusedField::front;
    std::optional<QString> m_statusMessage;
    bool m_isSuccess = false;
    bool m_isNotice = false;
    bool m_isCreating = false;
    bool m_aiEnabled = false;
    bool m_showApiKeyWarning = false;
    bool m_isHandlingToggle = false;
    bool m_showStrokeOrder = false;
    bool m_hideAllLabels = false;

    // Set while a change comes from the app, not the user (Anki's answer
    // takes a card type away): nothing to tell.
    bool m_changeIsTheApps = false;
    // The file holds every change again: its notice goes, and if it was
    // shown, the other file's shows again while its change is not kept.
    void withdrawNotice(const QString& path);
    void showNotice(const QString& notice);
    // A status line whose time is over: a notice that still holds shows again.
    void endStatusMessage();
    // The notices of changes not kept in this showing, told last at the end.
    PendingNotices m_fileNotices;
    // The last values seen, so the change handlers run on changes only.
    QString m_seenCardType;
    QString m_seenGrammarType;

    // The parts of the editor with a job of their own; they work on this state.
    friend class OverlayCardSaver;
    friend class OverlayGrammarActions;
    std::unique_ptr<OverlayGrammarActions> m_grammar;
    std::unique_ptr<OverlayCardSaver> m_saver;
};

} // namespace cardora
