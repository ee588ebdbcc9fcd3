/*
 * Drives one showing of the card editor, turning user input into changes of the view model, the
 * stored preferences and tasks started on the coordinator. A choice of card type or grammar type
 * goes to the view model first; its change signal comes back here, and the handlers then save the
 * choice, reset fields and ask for a new draft. Drafts are started from the event loop, after the
 * current handler has returned, and read the captured text again or carry a copy. Saving runs as a
 * coroutine that may outlast the editor, so it holds a guarded pointer. What alters the window's
 * height ends in notifyHeightChange, and the status line is shared between action results and
 * notices about unsaved files.
 */
#include "overlay/OverlayEditorState.h"

#include "anki/AnkiConnectError.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/NotifyingSetter.h"
#include "model/ClozeHelpers.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "overlay/CardTypes.h"
#include "overlay/OverlayCardSaver.h"
#include "overlay/OverlayGrammarActions.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "overlay/OverlayViewModel.h"

#include <QScopedValueRollback>
#include <QTimer>

namespace cardora {

using namespace cardtypes;

// The grammar and save parts receive this object while it is still being built. They are declared
// last in the class, so the other fields are initialised by then, but the deck and the switches
// still hold their defaults until the body has run.
OverlayEditorState::OverlayEditorState(OverlayViewModel* viewModel, QStringList availableDecks, Services services,
                                       QObject* parent)
    : QObject(parent), m_viewModel(viewModel), m_availableDecks(std::move(availableDecks)),
      m_services(std::move(services)), m_grammar(std::make_unique<OverlayGrammarActions>(*this)),
      m_saver(std::make_unique<OverlayCardSaver>(*this))
{
    const auto prefs = m_services.preferences.preferences();
    // The remembered deck counts only while it is still in the list. With decks A and B and C
    // remembered, A is selected; with an empty list the name is "Default".
    if (prefs.lastUsedDeck && m_availableDecks.contains(*prefs.lastUsedDeck))
        m_selectedDeck = *prefs.lastUsedDeck;
    else
        m_selectedDeck = m_availableDecks.isEmpty() ? QStringLiteral("Default") : m_availableDecks.first();

    // Needs the selected deck, so it follows the choice above. It comes before the signal
    // connections, so a reset to Basic here does not run handleCardTypeChange, and before the
    // first focus is derived from the card type.
    fallBackWhenUnavailable(QStringLiteral("🔄 Card type '%1' not available for initial deck '%2', resetting to Basic"));
    // The switches are written to their fields directly. Going through setAiEnabled would run the
    // toggle steps, which can replace the card's text, and would write the preference back.
    m_aiEnabled = prefs.aiGenerationEnabled;
    m_showStrokeOrder = prefs.strokeOrderEnabled;
    m_hideAllLabels = prefs.imageOcclusionHideAll;
    m_focusedField = viewModel->cardType() == grammar ? FocusedField::back : FocusedField::front;

    // Taken after the possible reset to Basic, so the first comparison in the handlers below
    // starts from the type the editor really opened with.
    m_seenCardType = viewModel->cardType();
    m_seenGrammarType = viewModel->grammarType();
    // The new value is stored before the handler runs, so a repeated signal with the same type,
    // even one sent during the handler, does nothing.
    connect(viewModel, &OverlayViewModel::cardTypeChanged, this, [this] {
        if (m_viewModel && m_viewModel->cardType() != m_seenCardType) {
            m_seenCardType = m_viewModel->cardType();
            handleCardTypeChange(m_seenCardType);
        }
    });
    connect(viewModel, &OverlayViewModel::grammarTypeChanged, this, [this] {
        if (m_viewModel && m_viewModel->grammarType() != m_seenGrammarType) {
            m_seenGrammarType = m_viewModel->grammarType();
            m_grammar->handleGrammarTypeChange(m_seenGrammarType);
            noticeIfNotKept();
        }
    });
    // The signals connected from here on cover the inputs of heightReport except the card type,
    // for which handleCardTypeChange reports by itself. The loop works because the four member
    // pointers have the same type.
    for (auto changed : {&OverlayViewModel::isGeneratingChanged, &OverlayViewModel::aiErrorChanged,
                         &OverlayViewModel::characterLimitWarningChanged, &OverlayViewModel::translationChanged})
        connect(viewModel, changed, this, &OverlayEditorState::notifyHeightChange);
    connect(&m_services.coordinator, &OverlayCoordinator::ankiStatusChanged, this,
            &OverlayEditorState::notifyHeightChange);
    connect(this, &OverlayEditorState::statusMessageChanged, this, &OverlayEditorState::notifyHeightChange);
    connect(this, &OverlayEditorState::showApiKeyWarningChanged, this, &OverlayEditorState::notifyHeightChange);
    m_services.preferences.whenKeptAgain(this, [this](const QString& path) { withdrawNotice(path); });

    // The panel cannot have set its callbacks yet, so the initial deck is not announced through
    // onDeckSelectionChange. The prefetch is started without waiting for it.
    const QString deck = m_selectedDeck;
    logLine(QStringLiteral("⏳ [OverlayInit] Prefetching recent cards for initial deck: ") + deck);
    startDetached(m_services.coordinator.refreshRecentCards(deck), QStringLiteral("Recent cards prefetch"));
}

// Defined here, where the grammar and save parts are complete types; the header only declares
// them, and unique_ptr needs the full type to delete one.
OverlayEditorState::~OverlayEditorState() = default;

QStringList OverlayEditorState::availableCardTypes(const QString& deckName) const
{
    // An unset callback counts as no image-occlusion support.
    const bool occlusion = m_services.imageOcclusionAvailable && m_services.imageOcclusionAvailable();
    return availableCardTypes(m_services.preferences, occlusion, deckName);
}

// Builds the list from its arguments alone, so it can be asked without an editor. With occlusion
// available and the language "ja" the order is basic, basicReversed, cloze, imageOcclusion,
// vocabulary, grammar; a deck without a configuration stops after imageOcclusion.
QStringList OverlayEditorState::availableCardTypes(const PreferencesManager& preferences,
                                                   bool imageOcclusionAvailable, const QString& deckName)
{
    QStringList types{basic, basicReversed, cloze};
    if (imageOcclusionAvailable)
        types << imageOcclusion;
    const auto configuration = preferences.getDeckConfiguration(deckName);
    if (!configuration) {
        logLine(QStringLiteral("🔍 [DEBUG] Deck '%1' has NO configuration saved").arg(deckName));
        return types;
    }
    logLine(QStringLiteral("🔍 [DEBUG] Deck '%1' config found:").arg(deckName));
    logLine(QStringLiteral("  - targetLanguage: ") + configuration->targetLanguage.value_or(QStringLiteral("nil")));
    logLine(QStringLiteral("  - deckId: ")
            + (configuration->deckId ? QString::number(*configuration->deckId) : QStringLiteral("nil")));
    // An empty language string is treated like no language, so such a deck gets neither vocabulary
    // nor grammar.
    if (configuration->targetLanguage && !configuration->targetLanguage->isEmpty()) {
        logLine(QStringLiteral("  ✅ Adding Vocabulary and Grammar card types"));
        types << vocabulary << grammar;
    } else {
        logLine(QStringLiteral("  ❌ No targetLanguage set - skipping Lang card types"));
    }
    return types;
}

void OverlayEditorState::fallBackWhenUnavailable(const QString& logFormat)
{
    if (!m_viewModel || availableCardTypes(m_selectedDeck).contains(m_viewModel->cardType()))
        return;
    logLine(logFormat.arg(m_viewModel->cardType(), m_selectedDeck));
    // Once the constructor has connected the signals, this change also brings handleCardTypeChange
    // into play, with its field resets and redraft. During construction it does not, which is why
    // the preference is written separately below.
    m_viewModel->setCardType(basic);
    m_services.preferences.setCardType(basic);
}

void OverlayEditorState::availableCardTypesChanged()
{
    // Holds through the fallback and the handlers it sets off, so noticeIfNotKept stays silent for
    // a reset the user did not choose. The old value comes back on return, before a redraft queued
    // with later() starts.
    const QScopedValueRollback appsChange(m_changeIsTheApps, true);
    fallBackWhenUnavailable(QStringLiteral("🔄 Card type '%1' not available for deck '%2', resetting to Basic"));
}

bool OverlayEditorState::deckHasStrokeOrder(const QString& deckName) const
{
    // The comparison is exact and case-sensitive: "zh-TW" or "JA" gives false, as does a deck
    // without a configuration or language.
    const auto configuration = m_services.preferences.getDeckConfiguration(deckName);
    return configuration && configuration->targetLanguage
           && (*configuration->targetLanguage == QStringLiteral("zh")
               || *configuration->targetLanguage == QStringLiteral("ja"));
}

// Collects what decides the window's height. Without a view model the default report is returned,
// even if a status message is set.
OverlayFrameRules::HeightReport OverlayEditorState::heightReport() const
{
    OverlayFrameRules::HeightReport report;
    if (!m_viewModel)
        return report;
    report.cardType = m_viewModel->cardType();
    report.generating = m_viewModel->isGenerating();
    report.aiError = m_viewModel->aiError().has_value();
    // Compared with the connected text, so "Checking..." counts as not connected too.
    report.ankiNotConnected = m_services.coordinator.ankiStatus() != connected;
    report.statusMessage = m_statusMessage.has_value();
    report.signInWarning = m_showApiKeyWarning;
    report.translation = m_viewModel->translation().has_value();
    // Both grammar flags follow the card type alone; the chosen grammar type plays no part.
    report.grammar = report.cardType == grammar;
    report.grammarSecond = report.cardType == grammar;
    report.characterLimitWarning = m_viewModel->characterLimitWarning().has_value();
    return report;
}

void OverlayEditorState::notifyHeightChange()
{
    if (onWindowHeightUpdate)
        onWindowHeightUpdate(heightReport());
}

// Asks the store why the file's change was not kept and picks one of four notices by file and
// reason. For the window state file, unreadable gives framesNotKeptNotice and another reason gives
// framesNotSavedNotice. A path other than the window state file is treated as the settings file.
void OverlayEditorState::noticeIfNotKept(const QString& path)
{
    if (m_changeIsTheApps)
        return;
    const std::optional<ChangeNotKept> why = m_services.preferences.firstChangeNotKept(path);
    if (!why)
        return;
    const bool frames = path == m_services.preferences.windowStateFileURL();
    const bool unread = *why == ChangeNotKept::unreadable;
    const QString& notice = frames ? (unread ? framesNotKeptNotice : framesNotSavedNotice)
                                   : (unread ? settingsNotKeptNotice : settingsNotSavedNotice);
    // Recorded as well as shown, so endStatusMessage can bring it back after an action's result
    // has taken over the status line.
    m_fileNotices.tell(notice);
    showNotice(notice);
}

void OverlayEditorState::showNotice(const QString& notice)
{
    // The flags are set before the text, so a listener to statusMessageChanged already reads them
    // right. The message is assigned directly because setStatusMessage would switch isNotice off
    // again.
    setIsSuccess(false);
    assignIfChanged(this, m_isNotice, true, &OverlayEditorState::isNoticeChanged);
    assignAndNotify(this, m_statusMessage, std::optional(notice), &OverlayEditorState::statusMessageChanged);
}

void OverlayEditorState::endStatusMessage()
{
    // An empty string from the pending notices means that none is left to show, and the line is
    // cleared.
    if (const QString pending = m_fileNotices.shown(); !pending.isEmpty())
        showNotice(pending);
    else
        setStatusMessage(std::nullopt);
}

void OverlayEditorState::withdrawNotice(const QString& path)
{
    // Paths other than the two known files are ignored, since there is no notice to take back for
    // them.
    const bool frames = path == m_services.preferences.windowStateFileURL();
    if (!frames && path != m_services.preferences.preferencesFileURL())
        return;
    const QString& notSaved = frames ? framesNotSavedNotice : settingsNotSavedNotice;
    const QString& notRead = frames ? framesNotKeptNotice : settingsNotKeptNotice;
    // Both notices of the file go, whichever was told. This has to come before endStatusMessage
    // below, which would otherwise find the withdrawn notice still pending and show it again. A
    // status line holding something else, such as a save result, is left alone.
    m_fileNotices.withdraw({notSaved, notRead});
    // The notice of the other file, if its change still is not kept, shows again.
    if (m_isNotice && (m_statusMessage == notSaved || m_statusMessage == notRead))
        endStatusMessage();
}

void OverlayEditorState::noticeIfNotKept()
{
    noticeIfNotKept(m_services.preferences.preferencesFileURL());
}

void OverlayEditorState::later(std::function<void()> action)
{
    // A zero timer runs the action when control is back in the event loop, after the current
    // signal handlers have finished. With this object as its context it is dropped if the editor
    // is destroyed first. The view model can still vanish in between, so actions that use it check
    // it again.
    QTimer::singleShot(0, this, std::move(action));
}

void OverlayEditorState::after(int ms, std::function<void()> action)
{
    // The timer is tied to this object's life, but a schedule set from outside is not. The actions
    // capture this, so whoever sets schedule must not run them after the editor is gone.
    if (schedule)
        schedule(ms, std::move(action));
    else
        QTimer::singleShot(ms, this, std::move(action));
}

// MARK: deck and card type

void OverlayEditorState::chooseDeck(const QString& deckName)
{
    if (deckName == m_selectedDeck)
        return;
    // The deck must be set before handleDeckChange, because the card-type fallback in there checks
    // m_selectedDeck and not the name passed along.
    setSelectedDeck(deckName);
    handleDeckChange(deckName);
}

void OverlayEditorState::chooseCardType(const QString& cardType)
{
    // Only writes to the view model. Saving the preference and resetting fields follow from its
    // change signal, so a type changed elsewhere gets the same treatment.
    if (m_viewModel && m_viewModel->cardType() != cardType)
        m_viewModel->setCardType(cardType);
}

// Remembers the deck, tells the panel and prefetches recent cards even when the view model is
// gone; the card-type check and the redraft need it.
void OverlayEditorState::handleDeckChange(const QString& deckName)
{
    logLine(QStringLiteral("🔄 [DeckChange] Deck changed to: ") + deckName);
    m_services.preferences.setLastUsedDeck(deckName);
    // Checked here, before the fallback below mutes notices, because choosing the deck is the
    // user's own change.
    noticeIfNotKept();
    if (onDeckSelectionChange)
        onDeckSelectionChange(deckName);
    logLine(QStringLiteral("⏳ [DeckChange] Prefetching recent cards for: ") + deckName);
    startDetached(m_services.coordinator.refreshRecentCards(deckName), QStringLiteral("Recent cards prefetch"));
    if (!m_viewModel)
        return;
    availableCardTypesChanged();
    // Redrafts only a card that already has an AI draft, so text typed by hand survives a change
    // of deck. The deck name is captured now, but the card type is read when the action runs and
    // so includes a fallback to Basic made just above.
    if (m_aiEnabled && m_viewModel->hasAIGenerated() && !m_viewModel->originalHighlightedText.trimmed().isEmpty()) {
        later([this, deckName] {
            if (m_viewModel)
                startDetached(m_services.coordinator.regenerateForDeck(m_viewModel->originalHighlightedText,
                                                                       m_viewModel->cardType(), deckName),
                              QStringLiteral("Redraft for deck"));
        });
    }
}

// Runs from the view model's signal, after the type has changed, and relies on the view model
// being there. Basic, reversed and cloze cards keep their text until a new draft arrives, while
// the other types prepare fields or focus first.
void OverlayEditorState::handleCardTypeChange(const QString& cardType)
{
    m_services.preferences.setCardType(cardType);
    noticeIfNotKept();
    // A draft still on its way was requested for the previous type; forgetting that type lets the
    // shell drop it instead of filling the new card's fields.
    m_services.coordinator.clearCurrentGenerationCardType();
    m_services.coordinator.closeBrowserWindow();
    OverlayViewModel* vm = m_viewModel;
    vm->setIsPendingImagePicker(false);
    if (cardType == imageOcclusion) {
        logLine(QStringLiteral("🔄 Switched to Image Occlusion - Preparing for image input"));
        vm->setFrontText(QString());
        vm->setBackText(QString());
        vm->setSelectedImageData(std::nullopt);
        vm->setSelectedImageURL(std::nullopt);
    } else if (cardType == grammar) {
        logLine(QStringLiteral("🔄 Switched to Grammar - Resetting to manual workflow"));
        // Grammar starts from the captured text in the back field with an empty front, and the
        // focus goes to the back to match. Any earlier image and target phrase are dropped.
        vm->setFrontText(QString());
        vm->setBackText(vm->originalHighlightedText);
        vm->setGrammarTargetPhrase(QString());
        vm->setSelectedImageData(std::nullopt);
        vm->setSelectedImageURL(std::nullopt);
        vm->setShouldResetBackCursor(true);
        vm->setShouldResetFrontCursor(false);
        setFocusedField(FocusedField::back);
    } else if (cardType == vocabulary) {
        logLine(QStringLiteral("🔄 Switched to Vocabulary - Setting focus to word box"));
        // Vocabulary keeps the text and image it finds; only the cursor and the focus move.
        vm->setShouldResetFrontCursor(true);
        vm->setShouldResetBackCursor(false);
        setFocusedField(FocusedField::front);
    }
    // Image occlusion and grammar are left out because their fields were just prepared for manual
    // work. For the others, captured text of only spaces trims to nothing and starts no draft.
    const bool redrafts = cardType == basic || cardType == basicReversed || cardType == cloze || cardType == vocabulary;
    if (redrafts && m_aiEnabled && !vm->originalHighlightedText.trimmed().isEmpty()) {
        logLine(QStringLiteral("🔄 Card type changed to: %1 - Regenerating with new card type").arg(cardType));
        later([this, cardType] {
            if (m_viewModel)
                startDetached(m_services.coordinator.regenerateFlashcard(m_viewModel->originalHighlightedText, cardType),
                              QStringLiteral("Redraft for card type"));
        });
    }
    // The card type is part of the height report, and no connection in the constructor reports its
    // change.
    notifyHeightChange();
}

void OverlayEditorState::dismissFromOverlay()
{
    m_services.coordinator.dismissOverlay();
}

void OverlayEditorState::retryAnkiConnection()
{
    // Not awaited; the outcome arrives through the coordinator's ankiStatusChanged, which also
    // triggers a new height report.
    startDetached(m_services.coordinator.checkAnkiConnection(), QStringLiteral("Anki connection check"));
}

// MARK: switches

void OverlayEditorState::handleAIToggle(bool on)
{
    // Stops the handler from running inside itself. After a refused switch-on the guard stays set
    // for a while, and the switch going back to off ends here instead of reaching the switch-off
    // steps.
    if (m_isHandlingToggle)
        return;
    setIsHandlingToggle(true);
    OverlayViewModel* vm = m_viewModel;
    if (on) {
        // The field is already true at this point, but the preference has not been written. The
        // early return leaves the guard set on purpose; refuseAIToggle releases it.
        if (!m_services.coordinator.isSignedIn()) {
            refuseAIToggle();
            return;
        }
        m_services.preferences.setAiGenerationEnabled(true);
        noticeIfNotKept();
        setShowApiKeyWarning(false);
        // Grammar cards are not drafted on switching on, as they are built by hand from the
        // captured text.
        if (vm && vm->cardType() != grammar && !vm->originalHighlightedText.trimmed().isEmpty()) {
            logLine(QStringLiteral("🤖 AI toggle ON - Generating flashcard from original text"));
            later([this] {
                if (m_viewModel)
                    startDetached(m_services.coordinator.regenerateForDeck(m_viewModel->originalHighlightedText,
                                                                           m_viewModel->cardType(), m_selectedDeck),
                                  QStringLiteral("Draft after AI switch"));
            });
        }
        setIsHandlingToggle(false);
        return;
    }
    m_services.preferences.setAiGenerationEnabled(false);
    noticeIfNotKept();
    // Switching off puts the captured text back and empties the opposite field, replacing a draft
    // and any edits to it. Grammar has the text in the back, the other types in the front.
    if (vm) {
        if (vm->cardType() == grammar) {
            vm->setFrontText(QString());
            vm->setBackText(vm->originalHighlightedText);
            vm->setShouldResetFrontCursor(false);
        } else {
            vm->setFrontText(vm->originalHighlightedText);
            vm->setBackText(QString());
            vm->setShouldResetFrontCursor(true);
        }
        vm->setShouldResetBackCursor(true);
        // Clearing the draft's marks also hides the invert and regenerate buttons, which both
        // require hasAIGenerated.
        vm->setHasAIGenerated(false);
        vm->aiGeneratedCardType.reset();
        vm->setIsGenerating(false);
        vm->setAiError(std::nullopt);
    }
    setIsHandlingToggle(false);
}

void OverlayEditorState::refuseAIToggle()
{
    // The warning stays for 3000 ms, while the switch goes back after 100 ms.
    setShowApiKeyWarning(true);
    // The switch springs back while the guard still holds, so the switch-off
    // steps do not run: the fields keep what the user wrote.
    after(100, [this] {
        setAiEnabled(false);
        setIsHandlingToggle(false);
    });
    after(3000, [this] { setShowApiKeyWarning(false); });
}

// MARK: cloze

void OverlayEditorState::wrapSelectionInNewCloze()
{
    if (m_frontSelectedText.isEmpty() || !m_viewModel)
        return;
    // Passes the selected text itself, not its position in the field.
    m_viewModel->setFrontText(ClozeHelpers::wrapInCloze(m_viewModel->frontText(), m_frontSelectedText, 0, true));
}

void OverlayEditorState::wrapSelectionInSameCloze()
{
    if (m_frontSelectedText.isEmpty() || !m_viewModel)
        return;
    // The number is read from the front text at the moment of the call, so it reflects edits made
    // since the last wrap.
    const qint64 number = ClozeHelpers::currentClozeNumber(m_viewModel->frontText());
    m_viewModel->setFrontText(ClozeHelpers::wrapInCloze(m_viewModel->frontText(), m_frontSelectedText, number, false));
}

// MARK: question and answer

bool OverlayEditorState::showsInvertButton() const
{
    const OverlayViewModel* vm = m_viewModel;
    // Needs a drafted basic or reversed card with both sides filled, since inverting works from a
    // question and an answer.
    return vm && vm->hasAIGenerated() && m_aiEnabled
           && (vm->cardType() == basic || vm->cardType() == basicReversed) && !vm->frontText().isEmpty()
           && !vm->backText().isEmpty();
}

bool OverlayEditorState::showsRegenerateButton() const
{
    // Offered when the draft was made for a different type than the current one, for example
    // drafted as basic and since switched to cloze. Without a recorded draft type it stays hidden.
    const OverlayViewModel* vm = m_viewModel;
    return vm && vm->hasAIGenerated() && m_aiEnabled && vm->aiGeneratedCardType
           && *vm->aiGeneratedCardType != vm->cardType();
}

// Decides where Tab leads from the question. A grammar card in the side-by-side layout goes to the
// image slot and opens the browser for its target phrase; otherwise the focus goes to the back.
// Vocabulary opens the image search in both layouts.
void OverlayEditorState::handleQuestionTab(bool sideBySide)
{
    if (!m_viewModel)
        return;
    const QString type = m_viewModel->cardType();
    if (sideBySide) {
        logLine(QStringLiteral("⌨️ [Question] Tab pressed (compact)"));
        if (type == grammar) {
            logLine(QStringLiteral("📷 Grammar card - moving focus to image zone"));
            setFocusedField(FocusedField::image);
            m_grammar->openBrowserForTargetPhrase();
            return;
        }
        if (type == vocabulary) {
            logLine(QStringLiteral("🌐 Auto-opening browser for Lang card (compact layout)"));
            m_services.workflows.openImageSearchBrowser();
        }
    } else {
        logLine(QStringLiteral("⌨️ [Question] Tab pressed"));
        if (type == vocabulary) {
            logLine(QStringLiteral("🌐 Auto-opening browser for Lang card"));
            m_services.workflows.openImageSearchBrowser();
        }
    }
    setFocusedField(FocusedField::back);
}

void OverlayEditorState::handleAnswerFocusGained()
{
    setFocusedField(FocusedField::back);
    if (m_viewModel && m_viewModel->isPendingImagePicker()) {
        logLine(QStringLiteral("📷 Showing pending image picker (user tabbed to back field)"));
        m_services.workflows.openImageSearchBrowser();
    }
}

void OverlayEditorState::invertQuestionAndAnswer()
{
    OverlayViewModel* vm = m_viewModel;
    // Repeats the type and text checks of showsInvertButton, so a call that does not come from the
    // button is also ignored when a side is empty.
    if (!vm || (vm->cardType() != basic && vm->cardType() != basicReversed))
        return;
    if (vm->frontText().isEmpty() || vm->backText().isEmpty())
        return;
    logLine(QStringLiteral("🔄 Switching Q/A focus..."));
    later([this] { startDetached(m_services.coordinator.startReverseGeneration(), QStringLiteral("Reverse draft")); });
}

void OverlayEditorState::regenerateFromCapturedText()
{
    OverlayViewModel* vm = m_viewModel;
    if (!vm || vm->originalHighlightedText.trimmed().isEmpty())
        return;
    // The text is copied now, while the card type is read when the queued action runs. Clearing
    // hasAIGenerated below hides both header buttons in the meantime.
    const QString text = vm->originalHighlightedText;
    vm->setHasAIGenerated(false);
    later([this, text] {
        if (m_viewModel)
            startDetached(m_services.coordinator.regenerateFlashcard(text, m_viewModel->cardType()),
                          QStringLiteral("Redraft"));
    });
}

// MARK: grammar

std::optional<QString> OverlayEditorState::deckLanguage() const
{
    // Unlike availableCardTypes, this returns an empty language string as it is; nothing is
    // returned only when the configuration or its language is missing.
    const auto configuration = m_services.preferences.getDeckConfiguration(m_selectedDeck);
    if (!configuration || !configuration->targetLanguage)
        return std::nullopt;
    return configuration->targetLanguage;
}

QString OverlayEditorState::deckGender() const
{
    const auto configuration = m_services.preferences.getDeckConfiguration(m_selectedDeck);
    // A deck without a configuration or a preferred gender gets "m".
    return configuration && configuration->preferredGender ? *configuration->preferredGender : QStringLiteral("m");
}

void OverlayEditorState::handleAnswerTab(const QString& selectedText, bool sideBySide)
{
    m_grammar->handleAnswerTab(selectedText, sideBySide);
}

void OverlayEditorState::chooseGrammarType(const QString& grammarType)
{
    if (m_viewModel && m_viewModel->grammarType() != grammarType)
        m_viewModel->setGrammarType(grammarType);
}

// MARK: create

void OverlayEditorState::createCard()
{
    m_saver->createCard();
}

bool OverlayEditorState::canCreate() const
{
    // The first condition blocks a second save while one is running; runSave lifts it on success
    // and failure alike.
    return !m_isCreating && m_services.coordinator.ankiStatus() == connected;
}

// Static and holding a QPointer, because the editor can be destroyed while the save is suspended.
// The members are therefore reached through self, which is tested again after the wait.
QCoro::Task<void> OverlayEditorState::runSave(QPointer<OverlayEditorState> self, OverlayCoordinator::SaveRequest request)
{
    if (!self)
        co_return;
    OverlayCoordinator& coordinator = self->m_services.coordinator;
    std::optional<OverlayCoordinator::SavedCard> saved;
    QString errorText;
    QString description;
    QString failureStatus;
    // A failed save leaves saved empty. The texts are taken from the exception inside the handler,
    // because it is gone by the time the result is shown.
    try {
        saved = co_await coordinator.saveCardToAnki(std::move(request));
    } catch (const std::exception& error) {
        errorText = QString::fromUtf8(error.what());
        description = describeError(error);
        failureStatus = saveFailureStatus(error);
    }
    if (!self)
        co_return;
    self->setIsCreating(false);
    self->finishCardCreation(saved, errorText, description, failureStatus);
    // Tested once more: showing the result emits signals and may run scheduled actions, which
    // could end the editor. The walkthrough moves on only after a successful save.
    OnboardingState* onboarding = self ? self->m_services.onboarding : nullptr;
    if (saved && onboarding && onboarding->isInGuidedWalkthrough())
        onboarding->setCurrentPopupStep(PopupStep::savePrompt);
}

void OverlayEditorState::finishCardCreation(const std::optional<OverlayCoordinator::SavedCard>& saved,
                                            const QString& errorText, const QString& description,
                                            const QString& failureStatus)
{
    OverlayViewModel* vm = m_viewModel;
    if (saved) {
        if (saved->notice) {
            // Saved, but without some of its media: a warning, not a success.
            setIsSuccess(false);
            // Set directly, as in showNotice, because setStatusMessage would clear the flag. This
            // notice is not recorded among the file notices, so it does not return once replaced.
            assignIfChanged(this, m_isNotice, true, &OverlayEditorState::isNoticeChanged);
            assignAndNotify(this, m_statusMessage, saved->notice, &OverlayEditorState::statusMessageChanged);
        } else {
            setStatusMessage(QStringLiteral("Card created successfully!"));
            setIsSuccess(true);
        }
        if (m_services.onboarding && m_services.onboarding->isInGuidedWalkthrough())
            m_services.onboarding->setHasCompletedSave(true);
        // The saved card's media is let go so that it does not end up on the next card.
        if (vm) {
            vm->setSelectedImageData(std::nullopt);
            vm->setSelectedImageURL(std::nullopt);
            vm->setGrammarAudioFilename(std::nullopt);
        }
        // Closes this showing only: a newer card stays open. A notice is a
        // sentence to read before the editor goes.
        after(saved->notice ? closeAfterNoticeMs : closeAfterSuccessMs, [this] {
            if (isShown && isShown())
                dismissFromOverlay();
        });
        return;
    }
    // The image and the audio stay, so a retry saves them too.
    logLine(QStringLiteral("❌ Card creation error: ") + errorText);
    logLine(QStringLiteral("❌ Error description: ") + description);
    setStatusMessage(failureStatus);
    setIsSuccess(false);
    // After 3000 ms the failure line goes; a file notice it had covered shows again if it still
    // holds.
    after(3000, [this] { endStatusMessage(); });
}

// MARK: properties

void OverlayEditorState::setSelectedDeck(const QString& value)
{
    // Changes the field alone; chooseDeck adds the saving, prefetching and redrafting.
    assignAndNotify(this, m_selectedDeck, value, &OverlayEditorState::selectedDeckChanged);
}

void OverlayEditorState::setFrontSelectedText(const QString& value)
{
    assignAndNotify(this, m_frontSelectedText, value, &OverlayEditorState::frontSelectedTextChanged);
}

void OverlayEditorState::setBackSelectedText(const QString& value)
{
    assignAndNotify(this, m_backSelectedText, value, &OverlayEditorState::backSelectedTextChanged);
}

void OverlayEditorState::setFocusedField(FocusedField value)
{
    assignAndNotify(this, m_focusedField, value, &OverlayEditorState::focusedFieldChanged);
}

void OverlayEditorState::setStatusMessage(const std::optional<QString>& value)
{
    // The flag goes off before the text changes, so listeners to the message do not take an
    // action's result for a notice.
    assignIfChanged(this, m_isNotice, false, &OverlayEditorState::isNoticeChanged);
    assignAndNotify(this, m_statusMessage, value, &OverlayEditorState::statusMessageChanged);
}

void OverlayEditorState::setIsSuccess(bool value)
{
    assignAndNotify(this, m_isSuccess, value, &OverlayEditorState::isSuccessChanged);
}

void OverlayEditorState::setIsCreating(bool value)
{
    assignAndNotify(this, m_isCreating, value, &OverlayEditorState::isCreatingChanged);
}

void OverlayEditorState::setAiEnabled(bool value)
{
    // Compared before the assignment, which overwrites the old value. The toggle steps run
    // afterwards and already find aiEnabled at its new value.
    const bool changed = value != m_aiEnabled;
    assignAndNotify(this, m_aiEnabled, value, &OverlayEditorState::aiEnabledChanged);
    if (changed)
        handleAIToggle(value);
}

void OverlayEditorState::setShowApiKeyWarning(bool value)
{
    assignAndNotify(this, m_showApiKeyWarning, value, &OverlayEditorState::showApiKeyWarningChanged);
}

void OverlayEditorState::setIsHandlingToggle(bool value)
{
    assignAndNotify(this, m_isHandlingToggle, value, &OverlayEditorState::isHandlingToggleChanged);
}

void OverlayEditorState::setShowStrokeOrder(bool value)
{
    const bool changed = value != m_showStrokeOrder;
    assignAndNotify(this, m_showStrokeOrder, value, &OverlayEditorState::showStrokeOrderChanged);
    // The preference is written only on a real change, so setting the same value again causes
    // neither a write nor a notice.
    if (changed) {
        m_services.preferences.setStrokeOrderEnabled(value);
        noticeIfNotKept();
    }
}

void OverlayEditorState::setHideAllLabels(bool value)
{
    const bool changed = value != m_hideAllLabels;
    assignAndNotify(this, m_hideAllLabels, value, &OverlayEditorState::hideAllLabelsChanged);
    if (changed) {
        m_services.preferences.setImageOcclusionHideAll(value);
        noticeIfNotKept();
    }
}

} // namespace cardora
