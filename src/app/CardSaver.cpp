#include "app/CardSaver.h"

#include "anki/AnkiConnectService.h"
#include "anki/NoteFieldText.h"
#include "base/Errors.h"
#include "base/LinuxTexts.h"
#include "base/Log.h"
#include "language_cards/ImageOcclusionError.h"
#include "language_cards/LangCardWorkflow.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/StrokeOrderService.h"
#include "language_cards/VocabularyNoteSaver.h"
#include "overlay/CardTypes.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>

namespace cardora {

using namespace cardtypes;
using namespace Qt::StringLiterals;

namespace {

// The answer without the sound's reference, and without the blank line the
// editor put before it.
QString withoutSound(QString back, const QString& fileName)
{
    const QRegularExpression reference(u"\\s*"_s + QRegularExpression::escape(NoteFieldText::soundTag(fileName)));
    return back.remove(reference);
}

} // namespace

CardSaver::CardSaver(std::shared_ptr<AnkiConnectService> anki, LangCardWorkflow& langCards, QString mediaFolder,
                     QUrl strokeDataUrl)
    : m_anki(std::move(anki))
    , m_langCards(langCards)
    , m_mediaFolder(std::move(mediaFolder))
    , m_strokeDataUrl(std::move(strokeDataUrl))
{
}

QCoro::Task<OverlayCoordinator::SavedCard> CardSaver::save(OverlayCoordinator::SaveRequest request)
{
    const std::shared_ptr<AnkiConnectService> anki = m_anki;
    // An occlusion card is made from its diagram by its own workflow; one
    // that reaches this step has none, and Anki would only refuse it empty.
    if (request.cardType == imageOcclusion)
        throw ImageOcclusionError::noImage();
    OverlayCoordinator::SavedCard saved;
    if (request.cardType == cloze) {
        saved.noteId = co_await anki->addClozeNote(NoteFieldText::fromText(request.front),
                                                   NoteFieldText::fromText(request.back), request.deckName);
        co_return saved;
    }
    if (request.cardType == basicReversed) {
        saved.noteId = co_await anki->addReversedNote(NoteFieldText::fromText(request.front),
                                                      NoteFieldText::fromText(request.back), request.deckName);
        co_return saved;
    }
    if (request.cardType == vocabulary)
        co_return co_await saveVocabulary(std::move(request));
    co_return co_await saveBasic(std::move(request));
}

QCoro::Task<OverlayCoordinator::SavedCard> CardSaver::saveVocabulary(OverlayCoordinator::SaveRequest request)
{
    const std::optional<LangCardData> drafted = m_langCards.currentLangCardData();
    if (!drafted)
        throw UserFacingError(langCardDataMissing);
    const quint64 draft = m_langCards.currentLangCardDraft();
    QPointer<LangCardWorkflow> langCards(&m_langCards);
    // The saver writes the drafted words into the fields, escaped once.
    MediaCacheService media(m_mediaFolder);
    const VocabularyNoteSaver saver(*m_anki, StrokeOrderService(m_strokeDataUrl, media), m_mediaFolder);
    const VocabularyNoteSaver::Saved note =
        co_await saver.saveCard(*drafted, request.deckName, request.imageFilename, request.addStrokeOrder);
    if (langCards)
        langCards->consumeLangCardData(draft);
    OverlayCoordinator::SavedCard saved{note.noteId, note.notice()};
    co_return saved;
}

QCoro::Task<OverlayCoordinator::SavedCard> CardSaver::saveBasic(OverlayCoordinator::SaveRequest request)
{
    const std::shared_ptr<AnkiConnectService> anki = m_anki;
    const QString mediaFolder = m_mediaFolder;
    OverlayCoordinator::SavedCard saved;
    QString front = NoteFieldText::fromText(request.front);
    if (request.imageFilename && !request.imageFilename->isEmpty()) {
        const QString stored =
            co_await anki->storeMediaFile(QDir(mediaFolder).filePath(*request.imageFilename), *request.imageFilename);
        front += QStringLiteral("<br><br>") + NoteFieldText::imageTag(stored);
    }
    QString back = request.back;
    if (request.audioFilename && !request.audioFilename->isEmpty()) {
        const QString asked = *request.audioFilename;
        if (MediaCacheService(mediaFolder).holdsFile(asked)) {
            const QString stored = co_await anki->storeMediaFile(QDir(mediaFolder).filePath(asked), asked);
            // The editor wrote the sound reference into the answer under the
            // name it asked for; the note cites the file Anki stored.
            back.replace(NoteFieldText::soundTag(asked), NoteFieldText::soundTag(stored));
        } else {
            // The media folder was emptied since the sentence was spoken, and
            // its download went once it was cached: the note goes without it.
            logLine(u"⚠️ Sentence audio is no longer in the media folder: "_s + asked);
            back = withoutSound(back, asked);
            saved.notice = texts::cardSavedWithoutCachedSoundNotice;
        }
    }
    saved.noteId = co_await anki->addBasicNote(front, NoteFieldText::fromText(back), request.deckName);
    co_return saved;
}

} // namespace cardora
