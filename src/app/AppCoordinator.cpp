/*
 * Connects the hotkey, text capture, the editor window, card drafting and saving to Anki. A key
 * press is queued to the event loop, where it either closes the editor or starts presentNewCard,
 * which captures the selection, shows the editor and may start a first draft. Saving goes through
 * the card saver and is followed by a refresh of the deck's recent cards. The coordinator can be
 * destroyed while a coroutine waits, so those that use its members after a wait first check a
 * QPointer to it. Status, decks, visibility and the card type being generated are published
 * through setters with change signals.
 */
#include "app/AppCoordinator.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "anki/AnkiConnectInstructionsWindowController.h"
#include "anki/AnkiConnectService.h"
#include "app/AppLanguageWorkflows.h"
#include "app/AppServices.h"
#include "app/CardSaver.h"
#include "app/OverlayLangCardEditor.h"
#include "app/RecentCardsRefresher.h"
#include "app/SettingsPage.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/NotifyingSetter.h"
#include "capture/TextCaptureService.h"
#include "capture/VisionOCRService.h"
#include "language_cards/ImageOcclusionMedia.h"
#include "language_cards/ImageOcclusionService.h"
#include "language_cards/ImageOcclusionWorkflow.h"
#include "language_cards/LangCardService.h"
#include "language_cards/LangCardWorkflow.h"
#include "language_cards/PronunciationService.h"
#include "language_cards/TextToSpeechService.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/SettingsPresenter.h"
#include "overlay/CardTypes.h"
#include "platform/FocusReturn.h"
// OverlayWindow.h needs the complete content view.
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayOcclusionRun.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"
#include "platform/Accessibility.h"
#include "platform/WindowActivation.h"

#include <QTimer>

namespace cardora {

using namespace cardtypes;


AppCoordinator& AppCoordinator::shared()
{
    return AppServices::current().coordinator();
}

// Keeps one occlusion job together. Members are built in the order they are declared, and the
// workflow's constructor takes the card, so the card has to stay first.
struct AppCoordinator::OcclusionRun {
    OcclusionRun(OverlayWindow& window, std::function<void()> dismiss, ImageOcclusionService& service,
                 const AnkiConnectService& anki, ImageOcclusionMedia& media, const PreferencesManager& preferences)
        : card(window, std::move(dismiss)), workflow(service, anki, media, preferences, card)
    {
    }
    OverlayOcclusionRun card;
    ImageOcclusionWorkflow workflow;
};

// The parts are made in order of dependency, so moving a block can dereference a pointer that is
// still null. The media cache is built from m_deps because the parameter has already been moved
// from, which requires m_deps to be declared before m_mediaCache.
AppCoordinator::AppCoordinator(Dependencies dependencies, QObject* parent)
    : OverlayCoordinator(parent), m_deps(std::move(dependencies)), m_mediaCache(m_deps.mediaFolder)
{
    logLine(QStringLiteral("🎯 Initializing App Coordinator..."));

    // The editor is made once, here, with what it calls; the vocabulary
    // workflow writes into it through the adapter. One AI client serves the
    // drafts, the vocabulary cards and the occlusion grouping.
    Q_ASSERT(m_deps.ai && m_deps.anki);
    m_aiService = m_deps.ai;
    m_ankiConnectService = m_deps.anki;
    m_recentCards = std::make_unique<RecentCardsRefresher>(m_deps.preferences, m_ankiConnectService);
    QPointer<AppCoordinator> self(this);
    // The window is looked up at each call, not now, because it is made further down; until then,
    // and once the coordinator is gone, the adapter gets null.
    m_langCardEditor = std::make_unique<OverlayLangCardEditor>(
        [self]() -> OverlayWindow* { return self ? self->m_overlayWindow.get() : nullptr; });
    LangCardWorkflow::Services language;
    language.langCardService = std::make_shared<LangCardService>(
        m_aiService, std::make_shared<PronunciationService>(m_deps.account, m_recordings.path()), m_mediaCache);
    language.aiService = m_aiService;
    language.preferences = &m_deps.preferences;
    language.mediaCache = m_mediaCache;
    language.makeAudioPlayer = m_deps.makeAudioPlayer;
    language.browserLaunch = m_deps.browserLaunch;
    m_langCardWorkflow = std::make_unique<LangCardWorkflow>(std::move(language), *m_langCardEditor);
    // The vocabulary workflow and the drafter both report the card type they are working on. The
    // two connections feed the same published field, so the latest report wins.
    connect(m_langCardWorkflow.get(), &LangCardWorkflow::currentGenerationCardTypeChanged, this,
            [this] { setCurrentGenerationCardType(m_langCardWorkflow->currentGenerationCardType()); });
    // Dropped diagrams: the labels found, grouped by the AI, and one note
    // per label. The grouping holds the client for as long as it asks.
    m_visionOCRService = std::make_unique<VisionOCRService>(m_deps.textRecognizer);
    m_occlusionMedia = std::make_unique<ImageOcclusionMedia>(m_mediaCache);
    m_imageOcclusionService = std::make_unique<ImageOcclusionService>(
        *m_visionOCRService,
        [ai = m_aiService](QString label1, QString label2) { return ai->validateGrouping(label1, label2); },
        *m_occlusionMedia);
    // The callback uses the overlay window, which doesn't exist yet at this point, so it may run
    // only after construction has got that far.
    m_workflows = std::make_unique<AppLanguageWorkflows>(
        *m_langCardWorkflow, TextToSpeechService(m_deps.account, m_recordings.path()), m_mediaCache,
        [this](QByteArray imageData, QString deckName) {
            return createImageOcclusionCards(std::move(imageData), std::move(deckName));
        });
    m_saver = std::make_unique<CardSaver>(m_ankiConnectService, *m_langCardWorkflow, m_deps.mediaFolder,
                                          m_deps.strokeDataUrl);
    // Has to come after m_workflows, which is dereferenced here, and before m_drafter, which takes
    // the window by reference.
    m_overlayWindow = std::make_unique<OverlayWindow>(OverlayWindow::Services{
        m_deps.preferences, *this, *m_workflows, &m_deps.onboarding, m_deps.activation});
    logLine(QStringLiteral("✅ Overlay window pre-created"));
    m_drafter = std::make_unique<CardDrafter>(*m_overlayWindow, m_deps.preferences, m_aiService, *m_recentCards,
                                              *m_langCardWorkflow);
    connect(m_drafter.get(), &CardDrafter::currentGenerationCardTypeChanged, this,
            [this](const std::optional<QString>& cardType) { setCurrentGenerationCardType(cardType); });

    // Must run first: it creates m_hotkeys, which the next two calls dereference.
    setupServices();
    checkAccessibilityPermissions();
    registerHotkeys();
}

// The destructor body runs before the members are destroyed, so the hotkey is released while the
// objects its handler uses still exist.
AppCoordinator::~AppCoordinator()
{
    if (m_hotkeys)
        m_hotkeys->unregisterHotkey();
}

void AppCoordinator::setupServices()
{
    QPointer<AppCoordinator> self(this);
    m_hotkeys = std::make_unique<HotkeySupervisor>(m_deps.accessibility, m_deps.keyboardTaps, m_deps.alerts,
                                                   m_deps.timings, [self] {
                                                       if (self)
                                                           self->hotkeyPressedHandler();
                                                   });
    m_textCaptureService = std::make_unique<TextCaptureService>(m_deps.accessibility, m_deps.workspace,
                                                                m_deps.pasteboard, m_deps.syntheticKeys);
    logLine(QStringLiteral("📝 TextCaptureService initialized"));
    logLine(QStringLiteral("✅ Services initialized"));
    // Runs without being awaited, so construction doesn't wait for Anki. The check can end up
    // setting the occlusion state on the overlay window, which the constructor has already made by
    // now.
    startDetached(checkAnkiConnection(), QStringLiteral("Anki connection check"));
}

// MARK: published fields

void AppCoordinator::setIsOverlayVisible(bool value)
{
    assignAndNotify(this, m_isOverlayVisible, value, &AppCoordinator::isOverlayVisibleChanged);
}

void AppCoordinator::setAvailableDecks(const QStringList& value)
{
    assignAndNotify(this, m_availableDecks, value, &AppCoordinator::availableDecksChanged);
}

void AppCoordinator::setAnkiStatus(const QString& value)
{
    assignAndNotify(this, m_ankiStatus, value, &AppCoordinator::ankiStatusChanged);
}

void AppCoordinator::setCurrentGenerationCardType(const std::optional<QString>& value)
{
    assignAndNotify(this, m_currentGenerationCardType, value, &AppCoordinator::currentGenerationCardTypeChanged);
}

// MARK: Anki status and decks

QCoro::Task<void> AppCoordinator::checkAnkiConnection()
{
    QPointer<AppCoordinator> self(this);
    // A copy of the shared pointer keeps the client alive while the coroutine is suspended, even
    // if the coordinator goes in the meantime. The other Anki requests here do the same.
    const std::shared_ptr<AnkiConnectService> anki = m_ankiConnectService;
    const int status = co_await anki->checkConnection();
    if (!self)
        co_return;
    switch (status) {
    case 0:
        setAnkiStatus(connected);
        logLine(QStringLiteral("✅ Anki connected"));
        // A remembered occlusion card type needs the note type known before
        // the first card is shown, or that card falls back to Basic.
        if (!m_imageOcclusionKnown && m_deps.preferences.preferences().cardType == imageOcclusion)
            co_await refreshImageOcclusionAvailability();
        // Covers the wait inside the branch above; fetchDecks is a member call and needs a living
        // coordinator.
        if (!self)
            co_return;
        // Decks are fetched only when connected. The other outcomes change the status text and
        // leave the deck list as it was.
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

// Makes two requests in turn. The names are published as soon as they arrive, so a slow or failed
// second request doesn't hold back the deck list; the ids serve just to move the stored deck
// configurations over to ids.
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
        // Replaces any list fetched earlier, leaving "Default" as the one choice.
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

// The arguments are taken by value so that the coroutine owns them across its waits; a reference
// could outlive the caller's object.
QCoro::Task<void> AppCoordinator::createImageOcclusionCards(QByteArray imageData, QString deckName)
{
    // The workflow shows its own progress and failure and closes the editor,
    // of the card this run started for only. The coordinator owns the run,
    // so a run still waiting when it goes ends quietly.
    QPointer<AppCoordinator> self(this);
    auto owned = std::make_unique<OcclusionRun>(*m_overlayWindow, [self] {
        if (self)
            self->dismissOverlay();
    }, *m_imageOcclusionService, *m_ankiConnectService, *m_occlusionMedia, m_deps.preferences);
    // Kept to find the run again after ownership has moved. The vector holds pointers, so the run
    // itself stays at its address when other runs are added or removed.
    OcclusionRun* run = owned.get();
    m_occlusionRuns.push_back(std::move(owned));
    co_await run->workflow.createImageOcclusionCards(std::move(imageData), std::move(deckName));
    // The runs are destroyed together with the coordinator, so from here on neither the list nor
    // the run may be touched if it is gone.
    if (!self)
        co_return;
    // Several runs can be under way at once and finish in another order than they began, so the
    // finished one is found by its address, not by its position.
    std::erase_if(self->m_occlusionRuns, [run](const std::unique_ptr<OcclusionRun>& each) { return each.get() == run; });
}

QCoro::Task<bool> AppCoordinator::isImageOcclusionAvailable()
{
    const std::shared_ptr<AnkiConnectService> anki = m_ankiConnectService;
    co_return co_await anki->isImageOcclusionAvailable();
}

QCoro::Task<void> AppCoordinator::refreshImageOcclusionAvailability()
{
    QPointer<AppCoordinator> self(this);
    const bool available = co_await isImageOcclusionAvailable();
    if (!self)
        co_return;
    // Set for a yes as well as a no. From then on checkAnkiConnection no longer asks, and
    // presentNewCard stops assuming that the note type is there. If the request throws, the flag
    // stays false and a later check asks again.
    m_imageOcclusionKnown = true;
    m_overlayWindow->setImageOcclusionAvailable(available);
}

// MARK: accessibility and hot key

void AppCoordinator::checkAccessibilityPermissions()
{
    // This and the next hotkey methods just pass the call on to m_hotkeys, so none of them may run
    // before setupServices has made it.
    m_hotkeys->checkAccessibilityPermissions();
}

void AppCoordinator::startAccessibilityMonitoring()
{
    m_hotkeys->startAccessibilityMonitoring();
}

void AppCoordinator::registerHotkeys()
{
    m_hotkeys->registerHotkeys();
}

void AppCoordinator::scheduleHotkeyRetry()
{
    m_hotkeys->scheduleHotkeyRetry();
}

void AppCoordinator::schedulePeriodicHotkeyCheck()
{
    m_hotkeys->schedulePeriodicHotkeyCheck();
}

void AppCoordinator::checkHotkeyPeriodically()
{
    m_hotkeys->checkHotkeyPeriodically();
}

void AppCoordinator::validateHotkey()
{
    m_hotkeys->validateHotkey();
}

void AppCoordinator::hotkeyPressedHandler()
{
    // On the next turn of the event loop, so the key press is done with.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // While the selection is being read the editor isn't visible yet, so the test below
            // would take a second press for a new card and start another capture. The flag is read
            // inside the queued call and so reflects the state when the press is handled, not when
            // it arrived.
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

// Reads everything that depends on the other application first, then shows the editor, and only
// then starts the slower work. The draft and the Anki check are detached, so the editor doesn't
// wait for either.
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
    // If no application is in front, the stored one is cleared and dismissOverlay has nothing to
    // return to. If our own process is in front, the application remembered earlier is kept.
    if (!(frontmost && m_deps.ownProcessId && frontmost->processIdentifier == m_deps.ownProcessId))
        m_previousApplication = frontmost;
    // The vocabulary data belongs to the card it was drafted for.
    m_langCardWorkflow->forgetLangCardData();

    // Makes hotkeyPressedHandler ignore presses until the text is there. It has to be reset on
    // failure too, or the hotkey would stay dead from then on; that is why the catch below takes
    // every exception and passes it on.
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
    // The remembered occlusion type stays on the card until Anki answers
    // whether it has the note type (the editor asks when it shows); a busy
    // Anki never holds the editor back.
    if (!m_imageOcclusionKnown && m_deps.preferences.preferences().cardType == imageOcclusion)
        m_overlayWindow->setImageOcclusionAvailable(true);

    // Until a first fetch has filled the list, the editor still needs a deck to offer.
    const QStringList decks = m_availableDecks.isEmpty() ? QStringList{QStringLiteral("Default")} : m_availableDecks;
    // The editor is shown even when nothing was selected; text is then empty and no draft is
    // started.
    m_overlayWindow->showOverlay(text, decks);
    setIsOverlayVisible(true);
    emit overlayPresented();

    // A first draft needs captured text and AI generation switched on. Grammar and image occlusion
    // cards are left out here, so for them the editor opens without an automatic draft.
    if (text && !text->isEmpty()) {
        const PreferencesManager::AppPreferences preferences = m_deps.preferences.preferences();
        if (preferences.aiGenerationEnabled && preferences.cardType != grammar && preferences.cardType != imageOcclusion)
            startDetached(startFlashcardGeneration(*text), QStringLiteral("First draft"));
    }
    // Repeated for every new card, so the status and the deck list catch up if Anki was started or
    // closed since the last one.
    startDetached(checkAnkiConnection(), QStringLiteral("Anki connection check"));
}

// Focus is handed back last, after the editor is hidden and the browser window closed. The
// remembered application isn't cleared; the next presentNewCard decides whether to replace it.
void AppCoordinator::dismissOverlay()
{
    m_overlayWindow->hideOverlay();
    setIsOverlayVisible(false);
    closeBrowserWindow();
    if (m_previousApplication && m_deps.focusReturn)
        m_deps.focusReturn->activate(*m_previousApplication);
}

// Hides the window directly and takes none of the other steps of dismissOverlay: the published
// visibility isn't set, the browser window isn't closed and focus isn't handed back.
void AppCoordinator::unregisterHotkeyAndHideOverlay()
{
    m_hotkeys->unregisterHotkey();
    m_overlayWindow->hide();
    logLine(QStringLiteral("🛑 Hotkey and editor released"));
}

void AppCoordinator::openSettings()
{
    logLine(QStringLiteral("📱 AppCoordinator - Opening settings via AppDelegate"));
    // A missing presenter and one that can't present yet are treated alike: a log line and no
    // window.
    if (!m_deps.settings || !m_deps.settings->canPresentSettings()) {
        logLine(QStringLiteral("❌ AppDelegate reference is nil - was it set during app launch?"));
        return;
    }
    m_deps.settings->presentSettings(settingsPage::deckConfiguration, false);
}

void AppCoordinator::warmUpConnection(const QUrl& backendUrl)
{
    startDetached(m_aiService->warmUpConnection(backendUrl), QStringLiteral("Warm-up"));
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
    // A controller supplied from outside is preferred. Otherwise one is made on the first call and
    // stored in m_deps as well, so later calls use the same one; m_ownAnkiInstructions owns it.
    if (!m_deps.ankiInstructions) {
        m_ownAnkiInstructions = std::make_unique<AnkiConnectInstructionsWindowController>();
        m_deps.ankiInstructions = m_ownAnkiInstructions.get();
    }
    m_deps.ankiInstructions->show(m_deps.pasteboard, m_deps.urlOpener);
}

bool AppCoordinator::isSignedIn() const
{
    // Being authenticated isn't enough: until the profile is there as well, the user counts as
    // signed out.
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
    // The drafter's task is returned as it is, here and in the three methods below, so no
    // coroutine of the coordinator is left waiting on it.
    return m_drafter->startFlashcardGeneration(std::move(text));
}

QCoro::Task<void> AppCoordinator::startReverseGeneration()
{
    return m_drafter->startReverseGeneration();
}

QCoro::Task<void> AppCoordinator::regenerateFlashcard(QString text, QString cardType)
{
    return m_drafter->regenerateFlashcard(std::move(text), std::move(cardType));
}

QCoro::Task<void> AppCoordinator::regenerateForDeck(QString text, QString cardType, QString deckName)
{
    return m_drafter->regenerateForDeck(std::move(text), std::move(cardType), std::move(deckName));
}

// MARK: saving

QCoro::Task<OverlayCoordinator::SavedCard> AppCoordinator::saveCardToAnki(SaveRequest request)
{
    QPointer<AppCoordinator> self(this);
    // Copied now because the request is moved into the saver, while the deck name is needed again
    // for the refresh afterwards.
    const QString deckName = request.deckName;
    SavedCard saved;
    try {
        saved = co_await m_saver->save(std::move(request));
    } catch (const std::exception& error) {
        logLine(QStringLiteral("❌ Failed to create card: ") + describeError(error));
        // Logged and thrown on, so the caller learns that the card wasn't saved; no refresh is
        // queued in that case.
        throw;
    }
    // The card is saved by now even if the coordinator has gone, so just the refresh is dropped
    // and the result is still returned. Qt also discards the queued call if its receiver is
    // destroyed before it runs.
    if (self) {
        // After the editor has heard of the success; nobody waits for it.
        QMetaObject::invokeMethod(
            this, [this, deckName] { startDetached(refreshRecentCards(deckName), QStringLiteral("Recent cards refresh")); },
            Qt::QueuedConnection);
    }
    co_return saved;
}

// MARK: recent cards

QCoro::Task<std::optional<DeckConfiguration>> AppCoordinator::refreshRecentCardsConfiguration(QString deckName)
{
    return m_recentCards->refresh(std::move(deckName));
}

QCoro::Task<void> AppCoordinator::refreshRecentCards(QString deckName)
{
    // Drops the returned configuration, for callers such as the save path that want only the
    // refresh.
    co_await refreshRecentCardsConfiguration(std::move(deckName));
}

} // namespace cardora
