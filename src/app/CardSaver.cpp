#include "app/CardSaver.h"

#include "anki/AnkiConnectService.h"
#include "anki/NoteFieldText.h"
#include "base/Errors.h"
#include "language_cards/LangCardWorkflow.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/StrokeOrderService.h"
#include "language_cards/VocabularyNoteSaver.h"
#include "overlay/CardTypes.h"

#include <QDir>
#include <QPointer>

namespace cardora {

using namespace cardtypes;

CardSaver::CardSaver(std::shared_ptr<AnkiConnectService> anki, LangCardWorkflow& langCards, QString mediaFolder,
                     QUrl strokeDataUrl)
    : m_anki(std::move(anki))
    , m_langCards(langCards)
    , m_mediaFolder(std::move(mediaFolder))
    , m_strokeDataUrl(std::move(strokeDataUrl))
{
}

QCoro::Task<qint64> CardSaver::save(OverlayCoordinator::SaveRequest request)
{
    const std::shared_ptr<AnkiConnectService> anki = m_anki;
    if (request.cardType == cloze)
        co_return co_await anki->addClozeNote(NoteFieldText::fromText(request.front),
                                              NoteFieldText::fromText(request.back), request.deckName);
    if (request.cardType == basicReversed)
        co_return co_await anki->addReversedNote(NoteFieldText::fromText(request.front),
                                                 NoteFieldText::fromText(request.back), request.deckName);
    if (request.cardType == vocabulary)
        co_return co_await saveVocabulary(std::move(request));
    co_return co_await saveBasic(std::move(request));
}

QCoro::Task<qint64> CardSaver::saveVocabulary(OverlayCoordinator::SaveRequest request)
{
    const std::optional<LangCardData> drafted = m_langCards.currentLangCardData();
    if (!drafted)
        throw UserFacingError(langCardDataMissing);
    const quint64 draft = m_langCards.currentLangCardDraft();
    QPointer<LangCardWorkflow> langCards(&m_langCards);
    // The saver writes the drafted words into the fields, escaped once.
    MediaCacheService media(m_mediaFolder);
    const VocabularyNoteSaver saver(*m_anki, StrokeOrderService(m_strokeDataUrl, media), m_mediaFolder);
    const qint64 noteId = co_await saver.save(*drafted, request.deckName, request.imageFilename, request.addStrokeOrder);
    if (langCards)
        langCards->consumeLangCardData(draft);
    co_return noteId;
}

QCoro::Task<qint64> CardSaver::saveBasic(OverlayCoordinator::SaveRequest request)
{
    const std::shared_ptr<AnkiConnectService> anki = m_anki;
    const QString mediaFolder = m_mediaFolder;
    QString front = NoteFieldText::fromText(request.front);
    if (request.imageFilename && !request.imageFilename->isEmpty()) {
        co_await anki->storeMediaFile(QDir(mediaFolder).filePath(*request.imageFilename), *request.imageFilename);
        front += QStringLiteral("<br><br>") + NoteFieldText::imageTag(*request.imageFilename);
    }
    if (request.audioFilename && !request.audioFilename->isEmpty())
        co_await anki->storeMediaFile(QDir(mediaFolder).filePath(*request.audioFilename), *request.audioFilename);
    co_return co_await anki->addBasicNote(front, NoteFieldText::fromText(request.back), request.deckName);
}

} // namespace cardora
