#include "language_cards/LangCardWorkflow.h"

#include "ai/AIService.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/Log.h"
#include "base/NotifyingSetter.h"
#include "language_cards/LangCardEditor.h"
#include "language_cards/LangCardService.h"
#include "model/PreferencesManager.h"
#include "platform/QtAudioPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace cardora {

using namespace Qt::StringLiterals;

LangCardWorkflow::LangCardWorkflow(Services services, LangCardEditor& editor, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_editor(editor)
{
    Q_ASSERT(m_services.mediaCache);
    if (!m_services.makeAudioPlayer)
        m_services.makeAudioPlayer = [] { return std::make_unique<QtAudioPlayer>(); };
}

LangCardWorkflow::~LangCardWorkflow()
{
    forgetLangCardData();
}

void LangCardWorkflow::releaseRecording(const std::optional<LangCardData>& dropped)
{
    if (!dropped || !dropped->pronunciationURL || !dropped->pronunciationURL->isLocalFile()
        || !m_services.langCardService)
        return;
    for (const std::optional<LangCardData>* held : {&m_pendingLangCardData, &m_currentLangCardData}) {
        if (*held && (*held)->pronunciationURL == dropped->pronunciationURL)
            return;
    }
    const QFileInfo recording(dropped->pronunciationURL->toLocalFile());
    if (recording.absolutePath() == QFileInfo(m_services.langCardService->recordingsFolder()).absoluteFilePath())
        QFile::remove(recording.absoluteFilePath());
}

void LangCardWorkflow::setCurrentGenerationCardType(const std::optional<QString>& cardType)
{
    assignAndNotify(this, m_currentGenerationCardType, cardType, &LangCardWorkflow::currentGenerationCardTypeChanged);
}

QString LangCardWorkflow::frontText(const LangCardData& data)
{
    return data.baseForm + u'\n' + data.ipa + u"\n[Audio: "_s + data.pronunciationLocalPath.value_or(u"none"_s)
        + u']';
}

QCoro::Task<void> LangCardWorkflow::startLangCardGeneration(QString text, QString deckName)
{
    QPointer<LangCardWorkflow> self(this);
    LangCardEditor& editor = m_editor;

    if (editor.hasCard()) {
        editor.setCharacterLimitWarning(
            graphemes::count(text) > characterLimit
                ? std::optional<QString>(u"Text exceeds 2000 characters. Only the first 2000 characters will be used."_s)
                : std::nullopt);
    }
    const auto configuration = m_services.preferences->getDeckConfiguration(deckName);
    if (!configuration || !configuration->targetLanguage) {
        reportMissingTargetLanguage(deckName);
        co_return;
    }
    setCurrentGenerationCardType(vocabulary);
    if (editor.hasCard()) {
        editor.setIsGenerating(true);
        editor.setAiError(std::nullopt);
    }
    if (!editor.hasCard() || editor.cardType() != vocabulary) {
        cancelLangCardGeneration();
        co_return;
    }
    const QPointer<const QObject> card = editor.cardIdentity();

    std::optional<LangCardData> data;
    std::optional<QString> failure;
    try {
        data = co_await m_services.langCardService->generateLangCard(text.trimmed(), *configuration->targetLanguage,
                                                                     configuration->preferredGender);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (!self)
        co_return;

    // A card shown since the request started is another card: nothing of
    // this draft is written into it.
    const bool sameCard = card && editor.hasCard() && editor.cardIdentity() == card;
    if (failure) {
        if (sameCard) {
            editor.setIsGenerating(false);
            editor.setAiError(failure);
        }
        setCurrentGenerationCardType(std::nullopt);
        co_return;
    }
    if (!sameCard) {
        // The image search shown now belongs to the card shown now.
        setCurrentGenerationCardType(std::nullopt);
        releaseRecording(data);
        co_return;
    }
    if (editor.cardType() != vocabulary) {
        cancelLangCardGeneration();
        releaseRecording(data);
        co_return;
    }
    applyLangCardData(*data);
}

void LangCardWorkflow::reportMissingTargetLanguage(const QString& deckName)
{
    if (!m_editor.hasCard())
        return;
    m_editor.setIsGenerating(false);
    m_editor.setAiError(u"No target language configured for deck '"_s + deckName
                        + u"'. Please configure it in Settings → Deck RAG."_s);
}

void LangCardWorkflow::cancelLangCardGeneration()
{
    setCurrentGenerationCardType(std::nullopt);
    if (m_editor.hasCard()) {
        m_editor.setIsGenerating(false);
        m_editor.setAiError(std::nullopt);
    }
    closeBrowserWindow();
}

void LangCardWorkflow::forgetLangCardData()
{
    const std::optional<LangCardData> pending = std::exchange(m_pendingLangCardData, std::nullopt);
    const std::optional<LangCardData> current = std::exchange(m_currentLangCardData, std::nullopt);
    releaseRecording(pending);
    releaseRecording(current);
}

void LangCardWorkflow::consumeLangCardData(quint64 draft)
{
    if (draft == m_langCardDraft)
        releaseRecording(std::exchange(m_currentLangCardData, std::nullopt));
}

void LangCardWorkflow::applyLangCardData(const LangCardData& data)
{
    if (m_editor.hasCard()) {
        m_editor.setIsGenerating(false);
        m_editor.setAiError(std::nullopt);
    }
    const std::optional<LangCardData> pending = std::exchange(m_pendingLangCardData, data);
    const std::optional<LangCardData> current = std::exchange(m_currentLangCardData, data);
    releaseRecording(pending);
    releaseRecording(current);
    ++m_langCardDraft;
    m_editor.updateContent(frontText(data), QString());
    m_editor.markAIGenerated(true);
    if (m_editor.hasCard()) {
        m_editor.setAiGeneratedCardType(vocabulary);
        m_editor.setTranslation(data.translation);
    }
    if (data.pronunciationLocalPath)
        playPronunciationAudio(*data.pronunciationLocalPath);
    if (m_editor.hasCard())
        m_editor.setIsPendingImagePicker(true);
    setCurrentGenerationCardType(std::nullopt);
}

void LangCardWorkflow::play(const QString& fileName, const QString& startedLine, const QString& failedPrefix)
{
    const QString path = m_services.mediaCache->filePath(fileName);
    if (!m_audioPlayer) {
        m_audioPlayer = m_services.makeAudioPlayer();
        // The player runs apart: a sound it could not play ends there.
        connect(m_audioPlayer.get(), &AudioPlayer::playbackFailed, this,
                [](const QString& file, const QString& error) {
                    logLine(u"⚠️ Failed to play audio: "_s + QFileInfo(file).fileName() + u": "_s + error);
                });
    }
    try {
        // A file that cannot be opened leaves the sound that plays alone.
        m_audioPlayer->play(path);
    } catch (const std::exception& error) {
        logLine(failedPrefix + describeError(error));
        return;
    }
    logLine(startedLine + fileName);
}

void LangCardWorkflow::playPronunciationAudio(const QString& fileName)
{
    play(fileName, u"🔊 Playing pronunciation audio: "_s, u"⚠️ Failed to play pronunciation audio: "_s);
}

void LangCardWorkflow::playGrammarAudio(const QString& fileName)
{
    play(fileName, u"🔊 [TTS] Playing grammar card audio: "_s, u"⚠️ [TTS] Failed to play audio: "_s);
}

QString LangCardWorkflow::imageSearchText(const QString& baseForm)
{
    if (!baseForm.contains(u'/'))
        return baseForm;
    const QStringList pieces = baseForm.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? baseForm : pieces.first();
}

void LangCardWorkflow::showBrowser(const QString& query)
{
    closeBrowserWindow();
    m_browserWindowController = std::make_unique<SimpleBrowserWindowController>(
        query, m_editor.frame(), *m_services.preferences, m_services.browserLaunch);
    m_browserWindowController->showWindow();
}

void LangCardWorkflow::openImageSearchBrowser()
{
    if (!m_pendingLangCardData) {
        logLine(u"⚠️ No pending Lang card data"_s);
        return;
    }
    if (m_editor.hasCard())
        m_editor.setIsPendingImagePicker(false);
    showBrowser(imageSearchText(m_pendingLangCardData->baseForm));
}

void LangCardWorkflow::openBrowserWindow(const QString& query)
{
    showBrowser(query);
}

void LangCardWorkflow::closeBrowserWindow()
{
    if (m_browserWindowController)
        m_browserWindowController->close();
    m_browserWindowController.reset();
}

QCoro::Task<QString> LangCardWorkflow::requestBaseForm(QString word, QString languageCode)
{
    std::shared_ptr<AIService> ai = m_services.aiService;
    logLine(u"🔤 Extracting base form for: '"_s + word + u"' in "_s + languageCode);
    const QString baseForm = co_await ai->extractBaseForm(word, languageCode);
    logLine(u"✅ Base form extracted: '"_s + baseForm + u"'"_s);
    co_return baseForm;
}

} // namespace cardora
