#include "app/AppLanguageWorkflows.h"

#include "ai/AIService.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "overlay/OverlayViewModel.h"
#include "platform/Alerts.h"

namespace cardora {

AppLanguageWorkflows::AppLanguageWorkflows(std::shared_ptr<AIService> ai, Alerts& alerts, QString mediaFolder,
                                           std::function<OverlayViewModel*()> currentViewModel)
    : m_ai(std::move(ai))
    , m_alerts(alerts)
    , m_mediaFolder(std::move(mediaFolder))
    , m_currentViewModel(std::move(currentViewModel))
{
}

QCoro::Task<QString> AppLanguageWorkflows::requestBaseForm(QString word, QString languageCode)
{
    logLine(QStringLiteral("🔤 Extracting base form for: '") + word + QStringLiteral("' in ") + languageCode);
    // The client stays alive for the whole request, whatever happens to us.
    const std::shared_ptr<AIService> ai = m_ai;
    const QString baseForm = co_await ai->extractBaseForm(word, languageCode);
    logLine(QStringLiteral("✅ Base form extracted: '") + baseForm + u'\'');
    co_return baseForm;
}

QCoro::Task<std::optional<QString>> AppLanguageWorkflows::generateAudio(QString, QString, QString)
{
    logLine(QStringLiteral("⚠️ [TTS] Failed to generate audio - continuing without audio"));
    co_return std::nullopt;
}

QCoro::Task<QString> AppLanguageWorkflows::cacheAudio(QString, QString, QString, std::optional<QString>)
{
    throw UserFacingError(mediaUnavailable);
    co_return QString();
}

QCoro::Task<QString> AppLanguageWorkflows::cacheImage(QByteArray, QString, QString)
{
    throw UserFacingError(mediaUnavailable);
    co_return QString();
}

void AppLanguageWorkflows::playGrammarAudio(const QString& filename)
{
    logLine(QStringLiteral("⚠️ [TTS] Failed to play audio: ") + filename + QStringLiteral(" (no audio player in this build)"));
}

void AppLanguageWorkflows::openImageSearchBrowser()
{
    logLine(QStringLiteral("⚠️ No pending Lang card data"));
}

void AppLanguageWorkflows::openBrowserWindow(const QString&)
{
    tellUnavailable(browserUnavailable);
}

QCoro::Task<void> AppLanguageWorkflows::createImageOcclusionCards(QByteArray, QString)
{
    if (OverlayViewModel* viewModel = m_currentViewModel()) {
        viewModel->setIsGenerating(false);
        viewModel->setAiError(imageOcclusionUnavailable);
    }
    co_return;
}

void AppLanguageWorkflows::tellUnavailable(const QString& text)
{
    logLine(QStringLiteral("⚠️ ") + text);
    Alert alert;
    alert.messageText = unavailableTitle;
    alert.informativeText = text;
    alert.style = Alert::Style::Informational;
    alert.buttons = {QStringLiteral("OK")};
    m_alerts.show(alert);
}

} // namespace cardora
