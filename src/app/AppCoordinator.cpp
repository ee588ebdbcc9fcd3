#include "app/AppCoordinator.h"

#include "ai/AIService.h"
#include "anki/AnkiConnectInstructionsWindowController.h"
#include "anki/AnkiConnectService.h"
#include "app/AppDelegate.h"
#include "app/AppLanguageWorkflows.h"
#include "app/FocusReturn.h"
#include "app/OverlayLangCardEditor.h"
#include "app/SettingsPage.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/Log.h"
#include "capture/AccessibilityChecker.h"
#include "capture/AccessibilityPermissionMonitor.h"
#include "capture/HotkeyManager.h"
#include "capture/TextCaptureService.h"
#include "capture/VisionOCRService.h"
#include "language_cards/ImageOcclusionMedia.h"
#include "language_cards/ImageOcclusionService.h"
#include "language_cards/ImageOcclusionWorkflow.h"
#include "language_cards/LangCardService.h"
#include "language_cards/LangCardWorkflow.h"
#include "language_cards/PronunciationService.h"
#include "language_cards/StrokeOrderService.h"
#include "language_cards/TextToSpeechService.h"
#include "language_cards/VocabularyNoteSaver.h"
#include "account/SupabaseService.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "overlay/CardTypes.h"
// OverlayWindow.h needs the complete content view.
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayOcclusionRun.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"
#include "platform/Accessibility.h"
#include "platform/WindowActivation.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

namespace cardora {

using namespace cardtypes;

QPointer<AppDelegate> AppCoordinator::appDelegateReference;

namespace {
QPointer<AppCoordinator> sharedInstance;

QString orNil(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("nil"));
}

QString imageTag(const QString& filename)
{
    return QStringLiteral("<img src=\"") + filename + QStringLiteral("\">");
}
} // namespace

AppCoordinator& AppCoordinator::shared()
{
    Q_ASSERT(sharedInstance);
    return *sharedInstance;
}

AppCoordinator::AppCoordinator(Dependencies dependencies, QObject* parent)
    : OverlayCoordinator(parent), m_deps(std::move(dependencies)), m_mediaCache(m_deps.mediaFolder)
{
    if (!sharedInstance)
        sharedInstance = this;
    logLine(QStringLiteral("🎯 Initializing App Coordinator..."));

    // The editor is made once, here, with what it calls; the vocabulary
    // workflow writes into it through the adapter.
    m_aiService = std::make_shared<AIService>(m_deps.account, m_deps.preferences, m_deps.analytics);
    QPointer<AppCoordinator> self(this);
    m_langCardEditor = std::make_unique<OverlayLangCardEditor>(
        [self]() -> OverlayWindow* { return self ? self->m_overlayWindow.get() : nullptr; });
    LangCardWorkflow::Services language;
    language.langCardService = std::make_shared<LangCardService>(
        std::make_shared<AIService>(m_deps.account, m_deps.preferences, m_deps.analytics),
        std::make_shared<PronunciationService>(m_deps.account), m_mediaCache);
    language.aiService = m_aiService;
    language.preferences = &m_deps.preferences;
    language.mediaCache = m_mediaCache;
    language.makeAudioPlayer = m_deps.makeAudioPlayer;
    language.browserLaunch = m_deps.browserLaunch;
    m_langCardWorkflow = std::make_unique<LangCardWorkflow>(std::move(language), *m_langCardEditor);
    connect(m_langCardWorkflow.get(), &LangCardWorkflow::currentGenerationCardTypeChanged, this,
            [this](const std::optional<QString>& cardType) { setCurrentGenerationCardType(cardType); });
    // Dropped diagrams: the labels found, grouped by a third AI client, and
    // one note per label.
    m_visionOCRService = std::make_unique<VisionOCRService>(m_deps.textRecognizer);
    m_occlusionMedia = std::make_unique<ImageOcclusionMedia>(m_mediaCache);
    m_occlusionAI = std::make_unique<AIService>(m_deps.account, m_deps.preferences, m_deps.analytics);
    m_imageOcclusionService =
        std::make_unique<ImageOcclusionService>(*m_visionOCRService, *m_occlusionAI, *m_occlusionMedia);
    m_workflows = std::make_unique<AppLanguageWorkflows>(
        *m_langCardWorkflow, TextToSpeechService(m_deps.account), m_mediaCache,
        [this](QByteArray imageData, QString deckName) {
            return createImageOcclusionCards(std::move(imageData), std::move(deckName));
        });
    m_overlayWindow = std::make_unique<OverlayWindow>(OverlayWindow::Services{
        m_deps.preferences, *this, *m_workflows, &m_deps.onboarding, m_deps.activation});
    logLine(QStringLiteral("✅ Overlay window pre-created"));

    setupServices();
    checkAccessibilityPermissions();
    registerHotkeys();
}

AppCoordinator::~AppCoordinator()
{
    if (m_hotkeyManager)
        m_hotkeyManager->unregisterHotkey();
}

void AppCoordinator::setupServices()
{
    m_hotkeyManager = std::make_unique<HotkeyManager>(m_deps.keyboardTaps, m_deps.alerts);
    m_textCaptureService = std::make_unique<TextCaptureService>(m_deps.accessibility, m_deps.workspace,
                                                                m_deps.pasteboard, m_deps.syntheticKeys);
    logLine(QStringLiteral("📝 TextCaptureService initialized"));
    m_ankiConnectService = std::make_shared<AnkiConnectService>(m_deps.ankiConnectUrl, m_deps.mediaFolder,
                                                                AnkiConnectService::apiVersion);
    logLine(QStringLiteral("✅ Services initialized"));
    startDetached(checkAnkiConnection(), QStringLiteral("Anki connection check"));
}

// MARK: published fields

void AppCoordinator::setIsOverlayVisible(bool value)
{
    m_isOverlayVisible = value;
    emit isOverlayVisibleChanged();
}

void AppCoordinator::setAvailableDecks(const QStringList& value)
{
    m_availableDecks = value;
    emit availableDecksChanged();
}

void AppCoordinator::setAnkiStatus(const QString& value)
{
    m_ankiStatus = value;
    emit ankiStatusChanged();
}

void AppCoordinator::setCurrentGenerationCardType(const std::optional<QString>& value)
{
    m_currentGenerationCardType = value;
    emit currentGenerationCardTypeChanged();
}

// MARK: Anki status and decks

QCoro::Task<void> AppCoordinator::checkAnkiConnection()
{
    QPointer<AppCoordinator> self(this);
    const std::shared_ptr<AnkiConnectService> anki = m_ankiConnectService;
    const int status = co_await anki->checkConnection();
    if (!self)
        co_return;
    switch (status) {
    case 0:
        setAnkiStatus(connected);
        logLine(QStringLiteral("✅ Anki connected"));
        co_await fetchDecks();
        break;
    case 1:
        setAnkiStatus(ankiNotRunning);
        logLine(QStringLiteral("⚠️ Anki is not running"));
        break;
    default:
        setAnkiStatus(ankiConnectNotInstalled);
        logLine(QStringLiteral("⚠️ AnkiConnect not installed or not responding"));
        break;
    }
}

QCoro::Task<void> AppCoordinator::fetchDecks()
{
    QPointer<AppCoordinator> self(this);
    const std::shared_ptr<AnkiConnectService> anki = m_ankiConnectService;
    QStringList decks;
    try {
        decks = co_await anki->sendRequest<QStringList>(QStringLiteral("deckNames"));
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        logLine(QStringLiteral("⚠️ Failed to fetch decks: ") + describeError(error));
        setAvailableDecks({QStringLiteral("Default")});
        co_return;
    }
    if (!self)
        co_return;
    setAvailableDecks(decks);
    logLine(QStringLiteral("📚 Fetched %1 decks").arg(decks.size()));

    QMap<QString, qint64> ids;
    try {
        ids = co_await anki->sendRequest<QMap<QString, qint64>>(QStringLiteral("deckNamesAndIds"));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("⚠️ Failed to fetch deck names and IDs for migration: ") + describeError(error));
        co_return;
    }
    if (!self)
        co_return;
    m_deps.preferences.migrateDeckConfigurationsToIds(ids);
}

QCoro::Task<void> AppCoordinator::createImageOcclusionCards(QByteArray imageData, QString deckName)
{
    // The workflow shows its own progress and failure and closes the editor,
    // of the card this run started for only.
    QPointer<AppCoordinator> self(this);
    OverlayOcclusionRun card(*m_overlayWindow, [self] {
        if (self)
            self->dismissOverlay();
    });
    ImageOcclusionWorkflow run(*m_imageOcclusionService, *m_ankiConnectService, *m_occlusionMedia, m_deps.preferences,
                               card);
    co_await run.createImageOcclusionCards(std::move(imageData), std::move(deckName));
}

QCoro::Task<bool> AppCoordinator::isImageOcclusionAvailable()
{
    const std::shared_ptr<AnkiConnectService> anki = m_ankiConnectService;
    co_return co_await anki->isImageOcclusionAvailable();
}

// MARK: accessibility and hot key

void AppCoordinator::checkAccessibilityPermissions()
{
    if (m_accessibilityMonitor) {
        m_accessibilityMonitor->stopMonitoring();
        m_accessibilityMonitor.reset();
    }
    if (m_deps.accessibility.isTrusted()) {
        logLine(QStringLiteral("✅ App has Accessibility permissions"));
        registerHotkeys();
        return;
    }
    logLine(QStringLiteral("⚠️ App does NOT have Accessibility permissions"));
    logLine(QStringLiteral("📋 Text capture via Accessibility API will NOT work!"));
    Accessibility* accessibility = &m_deps.accessibility;
    QTimer::singleShot(m_deps.timings.permissionPromptMs, this,
                       [accessibility] { AccessibilityChecker::requestPermissionPrompt(*accessibility); });
    startAccessibilityMonitoring();
}

void AppCoordinator::startAccessibilityMonitoring()
{
    if (!m_accessibilityMonitor)
        m_accessibilityMonitor = std::make_unique<AccessibilityPermissionMonitor>(m_deps.timings.permissionPollSeconds,
                                                                                  m_deps.accessibility);
    QPointer<AppCoordinator> self(this);
    m_accessibilityMonitor->startMonitoring([self] {
        logLine(QStringLiteral("🎉 Accessibility permission granted - registering hotkey without restart"));
        if (self)
            self->registerHotkeys();
    });
}

void AppCoordinator::registerHotkeys()
{
    if (!m_hotkeyManager || m_hotkeyRegistered)
        return;
    if (!m_deps.accessibility.isTrusted()) {
        logLine(QStringLiteral("⏳ Hotkey registration deferred until Accessibility permission is granted"));
        startAccessibilityMonitoring();
        return;
    }
    QPointer<AppCoordinator> self(this);
    const bool registered = m_hotkeyManager->registerHotkey([self] {
        if (self)
            self->hotkeyPressedHandler();
    });
    if (registered) {
        m_hotkeyRegistered = true;
        QTimer::singleShot(m_deps.timings.validationMs, this, &AppCoordinator::validateHotkey);
        schedulePeriodicHotkeyCheck();
        logLine(QStringLiteral("✅ Hotkeys registered"));
        return;
    }
    // The manager alerted once for this failure; retries stay quiet until
    // one succeeds.
    logLine(QStringLiteral("⚠️ Hotkey registration failed - will retry"));
    scheduleHotkeyRetry();
}

void AppCoordinator::scheduleHotkeyRetry()
{
    if (m_hotkeyRegistered)
        return;
    QTimer::singleShot(m_deps.timings.retryMs, this, [this] {
        if (m_hotkeyRegistered)
            return;
        logLine(QStringLiteral("🔁 Retrying hotkey registration..."));
        registerHotkeys();
    });
}

void AppCoordinator::schedulePeriodicHotkeyCheck()
{
    if (m_hotkeyValidationScheduled)
        return;
    m_hotkeyValidationScheduled = true;
    QTimer::singleShot(m_deps.timings.periodicCheckMs, this, &AppCoordinator::checkHotkeyPeriodically);
}

void AppCoordinator::checkHotkeyPeriodically()
{
    if (!m_hotkeyManager)
        return;
    KeyboardTap* tap = m_hotkeyManager->eventTap();
    if (tap && tap->isEnabled()) {
        if (QRandomGenerator::global()->bounded(5) == 0)
            logLine(QStringLiteral("✅ Periodic hotkey check: Still active"));
    } else {
        logLine(QStringLiteral("❌ CRITICAL: Periodic check found hotkey is INACTIVE!"));
        logLine(QStringLiteral("❌ HotkeyManager should have detected this - checking manually..."));
        m_hotkeyManager->checkEventTapStatus();
    }
    QTimer::singleShot(m_deps.timings.periodicCheckMs, this, &AppCoordinator::checkHotkeyPeriodically);
}

void AppCoordinator::validateHotkey()
{
    if (!m_hotkeyManager)
        return;
    KeyboardTap* tap = m_hotkeyManager->eventTap();
    if (tap && tap->isEnabled()) {
        logLine(QStringLiteral("✅ Hotkey validation: Ctrl+Alt+A is ACTIVE"));
        return;
    }
    logLine(QStringLiteral("⚠️ WARNING: Hotkey validation failed - Ctrl+Alt+A may not work"));
    logLine(QStringLiteral("⚠️ This usually means:"));
    logLine(QStringLiteral("   1. Accessibility permissions not granted"));
    logLine(QStringLiteral("   2. Another app instance is interfering"));
    logLine(QStringLiteral("   3. System event tap resources exhausted"));
}

void AppCoordinator::hotkeyPressedHandler()
{
    // On the next turn of the event loop, so the key press is done with.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_capturing) {
                logLine(QStringLiteral("⏭️ Hotkey ignored - a capture is under way"));
                return;
            }
            if (m_isOverlayVisible)
                dismissOverlay();
            else
                handleHotkeyPressed();
        },
        Qt::QueuedConnection);
}

// MARK: overlay

void AppCoordinator::handleHotkeyPressed()
{
    startDetached(presentNewCard(), QStringLiteral("New card"));
}

QCoro::Task<std::optional<QString>> AppCoordinator::captureSelectedText()
{
    co_return co_await m_textCaptureService->getSelectedText();
}

QCoro::Task<void> AppCoordinator::presentNewCard()
{
    QPointer<AppCoordinator> self(this);
    if (m_deps.onboarding.isInGuidedWalkthrough()) {
        m_deps.onboarding.setHasCompletedTextCapture(true);
        m_deps.onboarding.setCurrentPopupStep(PopupStep::captureExplanation);
    }

    // Our own editor is never the window to go back to (Create Card while
    // the editor is shown).
    std::optional<RunningApplication> frontmost = m_deps.workspace.frontmostApplication();
    if (!(frontmost && m_deps.ownProcessId && frontmost->processIdentifier == m_deps.ownProcessId))
        m_previousApplication = frontmost;
    // The vocabulary data belongs to the card it was drafted for.
    m_langCardWorkflow->forgetLangCardData();

    m_capturing = true;
    std::optional<QString> text;
    try {
        text = co_await captureSelectedText();
    } catch (...) {
        if (self)
            self->m_capturing = false;
        throw;
    }
    if (!self)
        co_return;
    m_capturing = false;

    const QStringList decks = m_availableDecks.isEmpty() ? QStringList{QStringLiteral("Default")} : m_availableDecks;
    m_overlayWindow->showOverlay(text, decks);
    setIsOverlayVisible(true);
    emit overlayPresented();

    if (text && !text->isEmpty()) {
        const PreferencesManager::AppPreferences preferences = m_deps.preferences.preferences();
        if (preferences.aiGenerationEnabled && preferences.cardType != grammar && preferences.cardType != imageOcclusion)
            startDetached(startFlashcardGeneration(*text), QStringLiteral("First draft"));
    }
    startDetached(checkAnkiConnection(), QStringLiteral("Anki connection check"));
}

void AppCoordinator::dismissOverlay()
{
    m_overlayWindow->hideOverlay();
    setIsOverlayVisible(false);
    closeBrowserWindow();
    if (m_previousApplication && m_deps.focusReturn)
        m_deps.focusReturn->activate(*m_previousApplication);
}

void AppCoordinator::unregisterHotkeyAndHideOverlay()
{
    if (m_hotkeyManager)
        m_hotkeyManager->unregisterHotkey();
    m_overlayWindow->hide();
    logLine(QStringLiteral("🛑 Hotkey and editor released"));
}

void AppCoordinator::openSettings()
{
    logLine(QStringLiteral("📱 AppCoordinator - Opening settings via AppDelegate"));
    if (!appDelegateReference) {
        logLine(QStringLiteral("❌ AppDelegate reference is nil - was it set during app launch?"));
        return;
    }
    appDelegateReference->presentSettings(settingsPage::deckConfiguration, false);
}

void AppCoordinator::closeBrowserWindow()
{
    m_langCardWorkflow->closeBrowserWindow();
}

const std::optional<LangCardData>& AppCoordinator::currentLangCardData() const
{
    return m_langCardWorkflow->currentLangCardData();
}

const std::optional<LangCardData>& AppCoordinator::pendingLangCardData() const
{
    return m_langCardWorkflow->pendingLangCardData();
}

void AppCoordinator::showAnkiConnectInstructions()
{
    AnkiConnectInstructionsWindowController::shared().show();
}

bool AppCoordinator::isSignedIn() const
{
    return m_deps.account.isAuthenticated() && m_deps.account.userProfile().has_value();
}

std::optional<QString> AppCoordinator::pendingLangCardLanguageCode() const
{
    const std::optional<LangCardData>& pending = m_langCardWorkflow->pendingLangCardData();
    if (!pending)
        return std::nullopt;
    return pending->languageCode;
}

void AppCoordinator::clearCurrentGenerationCardType()
{
    setCurrentGenerationCardType(std::nullopt);
}

// MARK: drafting

QCoro::Task<void> AppCoordinator::startFlashcardGeneration(QString text)
{
    OverlayViewModel* viewModel = m_overlayWindow->viewModel();
    if (viewModel) {
        if (graphemes::count(text) > AIService::maxTextLength)
            viewModel->setCharacterLimitWarning(characterLimitWarning);
        else
            viewModel->setCharacterLimitWarning(std::nullopt);
    }
    const std::optional<QString> deck = m_overlayWindow->selectedDeck();
    const QString cardType = viewModel ? viewModel->cardType() : basic;
    if (cardType == imageOcclusion)
        co_return;
    if (cardType == vocabulary) {
        co_await startLangCardGeneration(text, deck.value_or(QStringLiteral("Default")));
        co_return;
    }
    Draft draft;
    draft.kind = DraftKind::first;
    draft.cardType = cardType;
    draft.text = text;
    draft.deckName = deck;
    co_await runDraft(std::move(draft));
}

QCoro::Task<void> AppCoordinator::startReverseGeneration()
{
    OverlayViewModel* viewModel = m_overlayWindow->viewModel();
    if (!viewModel) {
        logLine(QStringLiteral("⚠️ No flashcard data available for reverse generation"));
        co_return;
    }
    const QString cardType = viewModel->cardType();
    if (cardType != basic && cardType != basicReversed) {
        logLine(QStringLiteral("⚠️ Reverse mode only supported for Basic cards"));
        co_return;
    }
    if (viewModel->originalHighlightedText.trimmed().isEmpty()) {
        logLine(QStringLiteral("⚠️ No original text for reverse generation"));
        co_return;
    }
    if (viewModel->frontText().isEmpty() || viewModel->backText().isEmpty()) {
        logLine(QStringLiteral("⚠️ Current Q/A empty - cannot reverse"));
        co_return;
    }
    Draft draft;
    draft.kind = DraftKind::reverse;
    draft.cardType = cardType;
    draft.text = viewModel->originalHighlightedText;
    draft.deckName = m_overlayWindow->selectedDeck();
    draft.reverse = true;
    draft.currentQuestion = viewModel->frontText();
    draft.currentAnswer = viewModel->backText();
    co_await runDraft(std::move(draft));
}

QCoro::Task<void> AppCoordinator::regenerateFlashcard(QString text, QString cardType)
{
    if (cardType == imageOcclusion)
        co_return;
    const std::optional<QString> deck = m_overlayWindow->selectedDeck();
    if (cardType == vocabulary) {
        co_await startLangCardGeneration(text, deck.value_or(QStringLiteral("Default")));
        co_return;
    }
    Draft draft;
    draft.kind = DraftKind::redraft;
    draft.cardType = cardType;
    draft.text = text;
    draft.deckName = deck;
    co_await runDraft(std::move(draft));
}

QCoro::Task<void> AppCoordinator::regenerateForDeck(QString text, QString cardType, QString deckName)
{
    logLine(QStringLiteral("🤖 Regenerating flashcard with deck: ") + deckName);
    if (cardType == imageOcclusion)
        co_return;
    if (cardType == vocabulary) {
        co_await startLangCardGeneration(text, deckName);
        co_return;
    }
    Draft draft;
    draft.kind = DraftKind::redraft;
    draft.cardType = cardType;
    draft.text = text;
    draft.deckName = deckName;
    co_await runDraft(std::move(draft));
}

bool AppCoordinator::draftStillFits(const QPointer<OverlayViewModel>& viewModel, const QString& cardType) const
{
    return viewModel && m_overlayWindow->viewModel() == viewModel.data() && viewModel->cardType() == cardType;
}

void AppCoordinator::dropDraft(const QPointer<OverlayViewModel>& viewModel)
{
    setCurrentGenerationCardType(std::nullopt);
    // Only the card the draft was asked for; a newer card keeps its own state.
    if (viewModel && m_overlayWindow->viewModel() == viewModel.data()) {
        viewModel->setIsGenerating(false);
        viewModel->setAiError(std::nullopt);
    }
}

QCoro::Task<void> AppCoordinator::runDraft(Draft draft)
{
    QPointer<AppCoordinator> self(this);
    // The draft belongs to the card shown now; it never writes into a later one.
    QPointer<OverlayViewModel> viewModel = m_overlayWindow->viewModel();
    const QString type = draft.cardType;

    setCurrentGenerationCardType(type);
    if (viewModel) {
        viewModel->setIsGenerating(true);
        viewModel->setAiError(std::nullopt);
    }

    std::optional<QString> deckName;
    std::optional<DeckConfiguration> configuration;
    const bool languageType = type == vocabulary || type == grammar;
    if (!languageType && draft.deckName) {
        deckName = draft.deckName;
        configuration = m_deps.preferences.getDeckConfiguration(*deckName);
        if (configuration && configuration->useRecentCards && configuration->cachedRecentCards.isEmpty()) {
            logLine(QStringLiteral("⚠️ [RAG] Cache empty, fetching recent cards synchronously..."));
            std::optional<DeckConfiguration> refreshed = co_await refreshRecentCardsConfiguration(*deckName);
            if (!self)
                co_return;
            if (refreshed)
                configuration = std::move(refreshed);
        }
    }

    const bool reverse = draft.kind == DraftKind::reverse;
    const QString cancelledPrefix = reverse ? QStringLiteral("🛑 Reverse generation cancelled - card type changed")
                                            : QStringLiteral("🛑 Generation cancelled - card type changed");
    const auto currentType = [this]() -> std::optional<QString> {
        if (OverlayViewModel* shown = m_overlayWindow->viewModel())
            return shown->cardType();
        return std::nullopt;
    };

    if (!draftStillFits(viewModel, type)) {
        logLine(cancelledPrefix + QStringLiteral(" from ") + type + QStringLiteral(" to ") + orNil(currentType()));
        dropDraft(viewModel);
        co_return;
    }

    if (draft.kind == DraftKind::first)
        logLine(QStringLiteral("🤖 [AI] Generating flashcard for cardType: ") + type
                + QStringLiteral(", deckName: ") + deckName.value_or(QStringLiteral("none")));

    // The client lives until its answer is in, whatever happens to us.
    const std::shared_ptr<AIService> ai = m_aiService;
    AIService::Flashcard card;
    try {
        card = co_await ai->generateFlashcard(draft.text, deckName, configuration, type, draft.reverse,
                                              draft.currentQuestion, draft.currentAnswer,
                                              draft.kind == DraftKind::redraft);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        const QString description = describeError(error);
        const QString prefix = reverse ? QStringLiteral("❌ AI reverse generation failed: ")
            : draft.kind == DraftKind::first ? QStringLiteral("❌ AI generation failed: ")
                                             : QStringLiteral("❌ AI regeneration failed: ");
        logLine(prefix + description);
        if (viewModel && m_overlayWindow->viewModel() == viewModel.data()) {
            viewModel->setIsGenerating(false);
            viewModel->setAiError(description);
        }
        setCurrentGenerationCardType(std::nullopt);
        co_return;
    }
    if (!self)
        co_return;

    if (!draftStillFits(viewModel, type)) {
        if (viewModel && m_overlayWindow->viewModel() == viewModel.data())
            logLine(cancelledPrefix + QStringLiteral(" before UI update from ") + type + QStringLiteral(" to ")
                    + orNil(currentType()));
        else
            logLine(cancelledPrefix + QStringLiteral(" before UI update from ") + type
                    + QStringLiteral(" to nil - the card it was drafted for is gone"));
        dropDraft(viewModel);
        co_return;
    }
    applyGenerationResult(viewModel, card.question, card.answer, type);
}

void AppCoordinator::applyGenerationResult(const QPointer<OverlayViewModel>& viewModel, const QString& question,
                                           const QString& answer, const QString& cardType)
{
    m_overlayWindow->updateContent(question, answer, viewModel.data());
    if (viewModel) {
        viewModel->setIsGenerating(false);
        viewModel->setAiError(std::nullopt);
    }
    m_overlayWindow->markAIGenerated(true, viewModel.data());
    if (viewModel)
        viewModel->aiGeneratedCardType = cardType;
    setCurrentGenerationCardType(std::nullopt);
    logLine(QStringLiteral("✅ [AI] Draft applied for cardType: ") + cardType);
}

QCoro::Task<void> AppCoordinator::startLangCardGeneration(QString text, QString deckName)
{
    // The workflow guards itself and the card it drafts for.
    co_await m_langCardWorkflow->startLangCardGeneration(std::move(text), std::move(deckName));
}

// MARK: saving

QString AppCoordinator::escapeNoteText(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'&', QLatin1String("&amp;"));
    escaped.replace(u'<', QLatin1String("&lt;"));
    escaped.replace(u'>', QLatin1String("&gt;"));
    return escaped;
}

QCoro::Task<qint64> AppCoordinator::saveCardToAnki(SaveRequest request)
{
    QPointer<AppCoordinator> self(this);
    const QString deckName = request.deckName;
    qint64 noteId = 0;
    try {
        const std::shared_ptr<AnkiConnectService> anki = m_ankiConnectService;
        if (request.cardType == cloze) {
            noteId = co_await anki->addClozeNote(escapeNoteText(request.front), escapeNoteText(request.back), deckName);
        } else if (request.cardType == basicReversed) {
            noteId = co_await anki->addReversedNote(escapeNoteText(request.front), escapeNoteText(request.back), deckName);
        } else if (request.cardType == vocabulary) {
            noteId = co_await saveVocabulary(std::move(request));
        } else {
            noteId = co_await saveBasic(std::move(request));
        }
    } catch (const std::exception& error) {
        logLine(QStringLiteral("❌ Failed to create card: ") + describeError(error));
        throw;
    }
    if (self) {
        // After the editor has heard of the success; nobody waits for it.
        QMetaObject::invokeMethod(
            this, [this, deckName] { startDetached(refreshRecentCards(deckName), QStringLiteral("Recent cards refresh")); },
            Qt::QueuedConnection);
    }
    co_return noteId;
}

QCoro::Task<qint64> AppCoordinator::saveVocabulary(SaveRequest request)
{
    const std::optional<LangCardData> drafted = m_langCardWorkflow->currentLangCardData();
    if (!drafted)
        throw UserFacingError(langCardDataMissing);
    QPointer<AppCoordinator> self(this);
    // What the AI wrote is text; the saver adds its own markup around it.
    LangCardData sent = *drafted;
    sent.baseForm = escapeNoteText(drafted->baseForm);
    sent.ipa = escapeNoteText(drafted->ipa);
    const VocabularyNoteSaver saver(*m_ankiConnectService, StrokeOrderService(m_deps.strokeDataUrl, m_mediaCache),
                                    m_mediaCache.cacheDirectory());
    const qint64 noteId = co_await saver.save(sent, request.deckName, request.imageFilename, request.addStrokeOrder);
    if (self)
        self->m_langCardWorkflow->consumeCurrentLangCardData();
    co_return noteId;
}

QCoro::Task<qint64> AppCoordinator::saveBasic(SaveRequest request)
{
    const std::shared_ptr<AnkiConnectService> anki = m_ankiConnectService;
    const QString mediaFolder = m_deps.mediaFolder;
    QString front = escapeNoteText(request.front);
    if (request.imageFilename && !request.imageFilename->isEmpty()) {
        co_await anki->storeMediaFile(QDir(mediaFolder).filePath(*request.imageFilename), *request.imageFilename);
        front += QStringLiteral("\n<br>") + imageTag(*request.imageFilename);
    }
    if (request.audioFilename && !request.audioFilename->isEmpty())
        co_await anki->storeMediaFile(QDir(mediaFolder).filePath(*request.audioFilename), *request.audioFilename);
    co_return co_await anki->addBasicNote(front, escapeNoteText(request.back), request.deckName);
}

// MARK: recent cards

QString AppCoordinator::stripHTMLTags(const QString& text)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    QString stripped = text;
    stripped.replace(tags, QString());
    return stripped.trimmed();
}

AppCoordinator::QuestionAnswer AppCoordinator::noteFieldsToSampleCard(const QString& modelName,
                                                                      const QMap<QString, QString>& fields)
{
    const QString name = modelName.toLower();
    if (name.contains(QLatin1String("basic")))
        return {stripHTMLTags(fields.value(QStringLiteral("Front"))), stripHTMLTags(fields.value(QStringLiteral("Back")))};
    if (name.contains(QLatin1String("cloze"))) {
        static const QRegularExpression opening(QStringLiteral("\\{\\{c\\d+::"));
        QString text = fields.value(QStringLiteral("Text"));
        text.replace(opening, QString());
        text.replace(QLatin1String("}}"), QString());
        return {stripHTMLTags(text), stripHTMLTags(fields.value(QStringLiteral("Back Extra")))};
    }
    // The map is ordered by field name, not by the note type's order.
    const QStringList values = fields.values();
    return {stripHTMLTags(values.value(0)), stripHTMLTags(values.value(1))};
}

QCoro::Task<std::optional<DeckConfiguration>> AppCoordinator::refreshRecentCardsConfiguration(QString deckName)
{
    QPointer<AppCoordinator> self(this);
    PreferencesManager& preferences = m_deps.preferences;
    const std::optional<DeckConfiguration> configuration = preferences.getDeckConfiguration(deckName);
    if (!configuration || !configuration->useRecentCards) {
        logLine(QStringLiteral("⏭️ [RecentCards] Skipping refresh - config missing or useRecentCards disabled"));
        co_return std::nullopt;
    }
    const std::shared_ptr<AnkiConnectService> anki = m_ankiConnectService;
    QList<SampleCard> cards;
    try {
        const QList<qint64> ids = co_await anki->recentNoteIds(deckName, 5);
        if (ids.isEmpty()) {
            logLine(QStringLiteral("📝 [RecentCards] No recent notes found for deck: ") + deckName);
            co_return std::nullopt;
        }
        const QList<NoteInfo> notes = co_await anki->notesInfo(ids);
        for (const NoteInfo& note : notes) {
            QMap<QString, QString> fields;
            for (auto it = note.fields.cbegin(); it != note.fields.cend(); ++it)
                fields.insert(it.key(), it.value().value);
            const QuestionAnswer qa = noteFieldsToSampleCard(note.modelName, fields);
            SampleCard card;
            card.question = qa.question;
            card.answer = qa.answer;
            cards.append(card);
        }
    } catch (const std::exception& error) {
        logLine(QStringLiteral("❌ [RecentCards] Failed to refresh: ") + describeError(error));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;

    // The user may have saved the deck's configuration while Anki answered:
    // store what is there now, never the copy read before.
    std::optional<DeckConfiguration> current = preferences.getDeckConfiguration(deckName);
    if (!current) {
        logLine(QStringLiteral("⏭️ [RecentCards] Configuration removed meanwhile - nothing stored"));
        co_return std::nullopt;
    }
    current->cachedRecentCards = cards;
    preferences.saveDeckConfiguration(*current);
    logLine(QStringLiteral("✅ [RecentCards] Successfully cached %1 recent cards").arg(cards.size()));
    if (!cards.isEmpty()) {
        logLine(QStringLiteral("   First card Q: ") + cards.first().question.left(50));
        logLine(QStringLiteral("   First card A: ") + cards.first().answer.left(50));
    }
    if (!current->useRecentCards)
        current->cachedRecentCards.clear();
    co_return current;
}

QCoro::Task<void> AppCoordinator::refreshRecentCards(QString deckName)
{
    co_await refreshRecentCardsConfiguration(std::move(deckName));
}

} // namespace cardora
