#pragma once

#include "language_cards/MediaCacheService.h"
#include "language_cards/SimpleBrowserWindowController.h"
#include "model/LangCardData.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace cardora {

class AIService;
class AudioPlayer;
class LangCardEditor;
class LangCardService;
class PreferencesManager;

// The coordinator's half of vocabulary and grammar cards: drives
// LangCardService and writes its result into the card editor, plays the
// cards' sounds (one player, made on first playback), keeps the one
// image-search window, and asks the AI for base forms. The coordinator owns
// one and forwards its operations of the same names to it.
class LangCardWorkflow : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> currentGenerationCardType READ currentGenerationCardType NOTIFY
                   currentGenerationCardTypeChanged)
public:
    static inline const QString vocabulary = QStringLiteral("Vocabulary");
    static constexpr qsizetype characterLimit = 2000;

    struct Services {
        std::shared_ptr<LangCardService> langCardService;
        std::shared_ptr<AIService> aiService; // the coordinator's, for base forms
        PreferencesManager* preferences = nullptr;
        // The media folder of the cards' sounds; required.
        std::optional<MediaCacheService> mediaCache;
        // Makes the one audio player on first playback; QtAudioPlayer when empty.
        std::function<std::unique_ptr<AudioPlayer>()> makeAudioPlayer;
        SimpleBrowserWindowController::Launch browserLaunch;
    };

    LangCardWorkflow(Services services, LangCardEditor& editor, QObject* parent = nullptr);
    ~LangCardWorkflow() override;

    // Drafts a vocabulary card for the captured text in the deck's language;
    // every outcome is written into the editor. Never fails.
    QCoro::Task<void> startLangCardGeneration(QString text, QString deckName);
    void applyLangCardData(const LangCardData& data);
    void reportMissingTargetLanguage(const QString& deckName);
    void cancelLangCardGeneration();
    // A new card starts without the vocabulary data of the one before.
    void forgetLangCardData();
    // A saved card's data is used up; the pending data stays for its image.
    // Only the data of that card: a card drafted while it was being saved
    // keeps its own.
    void consumeLangCardData(quint64 draft);
    // Counts the vocabulary drafts applied: the draft the current data belongs to.
    quint64 currentLangCardDraft() const { return m_langCardDraft; }

    // Play a file of the media folder; a file that cannot be played is logged.
    void playPronunciationAudio(const QString& fileName);
    void playGrammarAudio(const QString& fileName);

    // The image search for the pending vocabulary card, beside the editor.
    void openImageSearchBrowser();
    // An image search for the words, beside the editor.
    void openBrowserWindow(const QString& query);
    // Closes and forgets the browser window (the editor was dismissed).
    void closeBrowserWindow();

    // The AI's base form of a word; throws the AI client's failure unchanged.
    QCoro::Task<QString> requestBaseForm(QString word, QString languageCode);

    // The words searched for a base form: its first non-empty "/" piece.
    static QString imageSearchText(const QString& baseForm);
    static QString frontText(const LangCardData& data);

    const std::optional<QString>& currentGenerationCardType() const { return m_currentGenerationCardType; }
    const std::optional<LangCardData>& pendingLangCardData() const { return m_pendingLangCardData; }
    const std::optional<LangCardData>& currentLangCardData() const { return m_currentLangCardData; }
    SimpleBrowserWindowController* browserWindowController() const { return m_browserWindowController.get(); }
    AudioPlayer* audioPlayer() const { return m_audioPlayer.get(); }
    const MediaCacheService& mediaCache() const { return *m_services.mediaCache; }

signals:
    void currentGenerationCardTypeChanged();

private:
    void setCurrentGenerationCardType(const std::optional<QString>& cardType);
    // Removes the recording's download a card's data knew, once neither the
    // pending nor the current data knows it: until then a save may need it
    // again. Only a download of the card service's own.
    void releaseRecording(const std::optional<LangCardData>& dropped);
    void play(const QString& fileName, const QString& startedLine, const QString& failedPrefix);
    void showBrowser(const QString& query);

    Services m_services;
    LangCardEditor& m_editor;
    std::optional<QString> m_currentGenerationCardType;
    std::optional<LangCardData> m_pendingLangCardData;
    std::optional<LangCardData> m_currentLangCardData;
    quint64 m_langCardDraft = 0;
    std::unique_ptr<SimpleBrowserWindowController> m_browserWindowController;
    std::unique_ptr<AudioPlayer> m_audioPlayer;
};

} // namespace cardora
