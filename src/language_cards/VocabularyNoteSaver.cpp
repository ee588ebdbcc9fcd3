#include "language_cards/VocabularyNoteSaver.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "language_cards/StrokeOrderError.h"

#include <QDir>

namespace cardora {

using namespace Qt::StringLiterals;

VocabularyNoteSaver::VocabularyNoteSaver(AnkiConnectService anki, StrokeOrderService strokeOrder, QString mediaFolder)
    : m_anki(std::move(anki))
    , m_strokeOrder(std::move(strokeOrder))
    , m_mediaFolder(std::move(mediaFolder))
{
}

std::optional<QString> VocabularyNoteSaver::strokeCharacters(const LangCardData& card)
{
    if (card.languageCode == u"zh"_s)
        return card.baseForm;
    if (card.languageCode != u"ja"_s)
        return std::nullopt;
    const QString kanji = StrokeOrderService::extractCJKCharacters(card.baseForm);
    if (kanji.isEmpty()) {
        logLine(u"⚠️ No Kanji characters found in '"_s + card.baseForm + u"', skipping stroke order card"_s);
        return std::nullopt;
    }
    return kanji;
}

QString VocabularyNoteSaver::strokeFront(const LangCardData& card)
{
    QString front = card.ipa.toHtmlEscaped();
    if (card.pronunciationLocalPath)
        front += u"<br>[sound:"_s + *card.pronunciationLocalPath + u']';
    if (card.imageLocalPath)
        front += u"<br><img src=\""_s + card.imageLocalPath->toHtmlEscaped() + u"\">"_s;
    return front;
}

QString VocabularyNoteSaver::strokeBack(const QString& diagramFileName)
{
    return u"<img src=\""_s + diagramFileName.toHtmlEscaped() + u"\">"_s;
}

QCoro::Task<qint64> VocabularyNoteSaver::save(LangCardData card, QString deckName,
                                              std::optional<QString> imageFilename, bool showStrokeOrder) const
{
    const AnkiConnectService anki = m_anki;
    const StrokeOrderService strokeOrder = m_strokeOrder;
    const QString mediaFolder = m_mediaFolder;
    if (imageFilename)
        card.imageLocalPath = imageFilename;
    const qint64 noteId = co_await anki.addLangNote(card, deckName);
    if (showStrokeOrder) {
        if (const auto characters = strokeCharacters(card))
            co_await addStrokeOrderNote(anki, strokeOrder, mediaFolder, card, *characters, deckName);
    }
    co_return noteId;
}

QCoro::Task<void> VocabularyNoteSaver::addStrokeOrderNote(AnkiConnectService anki, StrokeOrderService strokeOrder,
                                                          QString mediaFolder, LangCardData card, QString characters,
                                                          QString deckName)
{
    try {
        const QString diagram = co_await strokeOrder.generateStrokeOrder(characters);
        co_await anki.storeMediaFile(QDir(mediaFolder).filePath(diagram), diagram);
        co_await anki.addBasicNote(strokeFront(card), strokeBack(diagram), deckName);
    } catch (const StrokeOrderError& error) {
        logLine(u"❌ Failed to generate stroke order card: "_s + error.caseName());
        logLine(u"   "_s + error.description());
    } catch (const std::exception& error) {
        logLine(u"❌ Failed to generate stroke order card: "_s + describeError(error));
    }
}

} // namespace cardora
