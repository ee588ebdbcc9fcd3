#pragma once

#include "app/CardDrafter.h"
#include "app/CardSaver.h"
#include "app/CoordinatorActions.h"
#include "app/HotkeySupervisor.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/SimpleBrowserWindowController.h"
#include "model/DeckConfiguration.h"
#include "model/LangCardData.h"
#include "overlay/OverlayCoordinator.h"
#include "platform/KeyboardTap.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cardora {

class AIService;
class AccessibilityPermissionMonitor;
class Accessibility;
class Alerts;
class AnalyticsService;
class AnkiConnectInstructionsWindowController;
class AnkiConnectService;
class AudioPlayer;
class ImageOcclusionMedia;
class ImageOcclusionService;
class TextRecognizer;
class VisionOCRService;
class LangCardWorkflow;
class OverlayLangCardEditor;
class FocusReturn;
class HotkeyManager;
class OnboardingState;
class OverlayLanguageWorkflows;
class OverlayViewModel;
class OverlayWindow;
class Pasteboard;
class PreferencesManager;
class RecentCardsRefresher;
class SettingsPresenter;
class SupabaseService;
class SyntheticKeys;
class TextCaptureService;
class UrlOpener;
class WindowActivation;

// Ties the services, the hot key and the card editor together: owns the
// editor panel and the workflows around it, keeps the Anki status and the
// deck list, and carries a card from the hot key through the draft to the
// note in Anki. The application's owner makes one and destroys it at quit;
// the hot-key supervision, the saving and the recent cards are classes of
// their own that it holds.
class AppCoordinator final : public OverlayCoordinator, public CoordinatorActions {
    Q_OBJECT
    Q_PROPERTY(bool isOverlayVisible READ isOverlayVisible NOTIFY isOverlayVisibleChanged)
    Q_PROPERTY(QStringList availableDecks READ availableDecks NOTIFY availableDecksChanged)
    Q_PROPERTY(QString ankiStatus READ ankiStatus NOTIFY ankiStatusChanged)
    Q_PROPERTY(std::optional<QString> currentGenerationCardType READ currentGenerationCardType NOTIFY
                   currentGenerationCardTypeChanged)

public:
    static inline const QString checking = QStringLiteral("Checking...");
    static inline const QString connected = QStringLiteral("Connected");
    static inline const QString ankiNotRunning = QStringLiteral("Anki is not running");
    static inline const QString ankiConnectNotInstalled = QStringLiteral("AnkiConnect not installed");
    static inline const QString& langCardDataMissing = CardSaver::langCardDataMissing;
    static inline const QString& characterLimitWarning = CardDrafter::characterLimitWarning;

    // The waits of the hot-key supervision; tests shorten them.
    using Timings = HotkeySupervisor::Timings;

    // What the coordinator is built on. The platform pieces and the shared
    // objects must outlive it. The AI client and the Anki client are the
    // owner's, made once; both must be given.
    struct Dependencies {
        Accessibility& accessibility;
        Workspace& workspace;
        Pasteboard& pasteboard;
        UrlOpener& urlOpener;
        SyntheticKeys& syntheticKeys;
        KeyboardTap::Factory keyboardTaps;
        Alerts& alerts;
        TextRecognizer& textRecognizer;
        PreferencesManager& preferences;
        SupabaseService& account;
        AnalyticsService& analytics;
        OnboardingState& onboarding;
        // The media folder: the notes' pictures, sounds and stroke diagrams.
        QString mediaFolder;
        // Serves "/npm/hanzi-writer-data@latest/" for stroke-order diagrams.
        QUrl strokeDataUrl;
        SimpleBrowserWindowController::Launch browserLaunch;
        // Made on first playback (nothing: the Qt player).
        std::function<std::unique_ptr<AudioPlayer>()> makeAudioPlayer;
        // How the editor takes the focus (nothing: Qt's own way).
        std::shared_ptr<WindowActivation> activation;
        // How the focus goes back to the window of the hot key (nothing: it stays).
        std::shared_ptr<FocusReturn> focusReturn;
        // Our own process, never remembered as the window to go back to.
        qint64 ownProcessId = 0;
        Timings timings;
        std::shared_ptr<AIService> ai;
        std::shared_ptr<AnkiConnectService> anki;
        // The way to the settings window (nothing: "Settings" only logs).
        SettingsPresenter* settings = nullptr;
        // The AnkiConnect installation help (nothing: the coordinator keeps one).
        AnkiConnectInstructionsWindowController* ankiInstructions = nullptr;
    };

    // The one coordinator of the running app: the application owner's.
    static AppCoordinator& shared();

    explicit AppCoordinator(Dependencies dependencies, QObject* parent = nullptr);
    ~AppCoordinator() override;

    // Published fields.
    bool isOverlayVisible() const { return m_isOverlayVisible; }
    QStringList availableDecks() const { return m_availableDecks; }
    QString ankiStatus() const override { return m_ankiStatus; }
    std::optional<QString> currentGenerationCardType() const { return m_currentGenerationCardType; }

    // Services and state, for the shell and the tests.
    TextCaptureService* textCaptureService() const { return m_textCaptureService.get(); }
    AnkiConnectService* ankiConnectService() const { return m_ankiConnectService.get(); }
    AIService* aiService() const { return m_aiService.get(); }
    OverlayWindow* overlayWindow() const { return m_overlayWindow.get(); }
    OverlayLanguageWorkflows& languageWorkflows() const { return *m_workflows; }
    LangCardWorkflow& langCardWorkflow() const { return *m_langCardWorkflow; }
    // Where pronunciations and spoken sentences are downloaded to.
    QString recordingsFolder() const { return m_recordings.path(); }
    ImageOcclusionService* imageOcclusionService() const { return m_imageOcclusionService.get(); }
    AccessibilityPermissionMonitor* accessibilityMonitor() const { return m_hotkeys->accessibilityMonitor(); }
    bool hotkeyRegistered() const { return m_hotkeys->hotkeyRegistered(); }
    bool hotkeyValidationScheduled() const { return m_hotkeys->hotkeyValidationScheduled(); }
    const std::optional<RunningApplication>& previousApplication() const { return m_previousApplication; }
    // The vocabulary card drafted last, as the vocabulary workflow keeps it.
    const std::optional<LangCardData>& currentLangCardData() const;
    const std::optional<LangCardData>& pendingLangCardData() const;

    // Start-up and hot-key supervision.
    void checkAccessibilityPermissions();
    void registerHotkeys();
    void startAccessibilityMonitoring();
    void scheduleHotkeyRetry();
    void schedulePeriodicHotkeyCheck();
    void checkHotkeyPeriodically();
    void validateHotkey();
    // What the hot-key manager calls for each press of the chord.
    void hotkeyPressedHandler();
    QCoro::Task<void> fetchDecks();

    // The hot key, the menu's "Create Card" and the editor.
    void handleHotkeyPressed() override;
    void unregisterHotkeyAndHideOverlay() override;
    void dismissOverlay() override;
    void openSettings() override;

    // Drafting.
    QCoro::Task<void> startFlashcardGeneration(QString text);
    QCoro::Task<void> startReverseGeneration() override;
    QCoro::Task<void> regenerateFlashcard(QString text, QString cardType) override;
    QCoro::Task<void> regenerateForDeck(QString text, QString cardType, QString deckName) override;

    // Saving and the recent-card cache.
    QCoro::Task<SavedCard> saveCardToAnki(SaveRequest request) override;
    // The deck's configuration with its newest notes as examples, or nothing.
    QCoro::Task<std::optional<DeckConfiguration>> refreshRecentCardsConfiguration(QString deckName);
    QCoro::Task<void> refreshRecentCards(QString deckName) override;

    // The rest of what the editor asks.
    bool isSignedIn() const override;
    std::optional<QString> pendingLangCardLanguageCode() const override;
    void clearCurrentGenerationCardType() override;
    void closeBrowserWindow() override;
    void showAnkiConnectInstructions() override;
    QCoro::Task<void> checkAnkiConnection() override;
    QCoro::Task<bool> isImageOcclusionAvailable() override;
    // A dropped diagram: one occlusion note per label, then the editor closes.
    QCoro::Task<void> createImageOcclusionCards(QByteArray imageData, QString deckName);

    // The launch's warm-up of the AI backend's connection, on the client
    // the drafts use, so the first draft finds it open.
    void warmUpConnection(const QUrl& backendUrl);

signals:
    void isOverlayVisibleChanged();
    void availableDecksChanged();
    void currentGenerationCardTypeChanged();
    // A new card is on screen with the captured text (also with no text).
    void overlayPresented();

private:
    void setupServices();
    void setIsOverlayVisible(bool value);
    void setAvailableDecks(const QStringList& value);
    void setAnkiStatus(const QString& value);
    void setCurrentGenerationCardType(const std::optional<QString>& value);

    QCoro::Task<void> presentNewCard();
    QCoro::Task<std::optional<QString>> captureSelectedText();
    // Whether Anki knows the occlusion note type, told to the editor.
    QCoro::Task<void> refreshImageOcclusionAvailability();

    Dependencies m_deps;
    // The help window's controller when none was given.
    std::unique_ptr<AnkiConnectInstructionsWindowController> m_ownAnkiInstructions;

    std::unique_ptr<HotkeySupervisor> m_hotkeys;
    std::unique_ptr<TextCaptureService> m_textCaptureService;
    std::shared_ptr<AnkiConnectService> m_ankiConnectService;
    std::shared_ptr<AIService> m_aiService;
    MediaCacheService m_mediaCache;
    // Downloaded recordings before they are copied into the media folder;
    // whatever is left goes with the coordinator.
    QTemporaryDir m_recordings{QDir::tempPath() + QStringLiteral("/cardora-recordings-XXXXXX")};
    std::unique_ptr<RecentCardsRefresher> m_recentCards;
    std::unique_ptr<OverlayLangCardEditor> m_langCardEditor;
    std::unique_ptr<LangCardWorkflow> m_langCardWorkflow;
    std::unique_ptr<VisionOCRService> m_visionOCRService;
    std::unique_ptr<ImageOcclusionMedia> m_occlusionMedia;
    std::unique_ptr<ImageOcclusionService> m_imageOcclusionService;
    // The dropped diagrams on their way to Anki, each bound to its card.
    struct OcclusionRun;
    std::vector<std::unique_ptr<OcclusionRun>> m_occlusionRuns;
    std::unique_ptr<OverlayLanguageWorkflows> m_workflows;
    std::unique_ptr<CardSaver> m_saver;
    std::unique_ptr<CardDrafter> m_drafter;
    // Last: it goes first, before what it calls.
    std::unique_ptr<OverlayWindow> m_overlayWindow;

    bool m_isOverlayVisible = false;
    QStringList m_availableDecks;
    QString m_ankiStatus = checking;
    std::optional<QString> m_currentGenerationCardType;
    std::optional<RunningApplication> m_previousApplication;
    // Whether the occlusion note type was asked about since the start.
    bool m_imageOcclusionKnown = false;
    // A capture is under way; presses of the chord meanwhile are ignored.
    bool m_capturing = false;
};

} // namespace cardora
