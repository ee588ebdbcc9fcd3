#include "language_cards/VocabularyNoteSaver.h"

#include "anki/NoteFieldText.h"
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
    QString front = NoteFieldText::fromText(card.ipa);
    if (card.pronunciationLocalPath)
        front += u"<br>"_s + NoteFieldText::soundTag(*card.pronunciationLocalPath);
    if (card.imageLocalPath)
        front += u"<br>"_s + NoteFieldText::imageTag(*card.imageLocalPath);
    return front;
}

QString VocabularyNoteSaver::strokeBack(const QString& diagramFileName)
{
    return NoteFieldText::imageTag(diagramFileName);
}

QCoro::Task<qint64> VocabularyNoteSaver::save(LangCardData card, QString deckName,
                                              std::optional<QString> imageFilename, bool showStrokeOrder) const
{
    const AnkiConnectService anki = m_anki;
    const StrokeOrderService strokeOrder = m_strokeOrder;
    const QString mediaFolder = m_mediaFolder;
    if (imageFilename)
        card.imageLocalPath = imageFilename;
    // The vocabulary note gets the drafted words as field text; the
    // stroke-order note escapes its own copy of the reading.
    LangCardData fieldText = card;
    fieldText.baseForm = NoteFieldText::fromText(card.baseForm);
    fieldText.ipa = NoteFieldText::fromText(card.ipa);
    const AnkiConnectService::LangNote note = co_await anki.addLangNote(fieldText, deckName);
    if (showStrokeOrder) {
        if (const auto characters = strokeCharacters(card)) {
            // The stroke-order note cites the files the vocabulary note got.
            LangCardData stored = card;
            stored.pronunciationLocalPath = note.audioName;
            stored.imageLocalPath = note.imageName;
            co_await addStrokeOrderNote(anki, strokeOrder, mediaFolder, stored, *characters, deckName);
        }
    }
    co_return note.id;
}

QCoro::Task<void> VocabularyNoteSaver::addStrokeOrderNote(AnkiConnectService anki, StrokeOrderService strokeOrder,
                                                          QString mediaFolder, LangCardData card, QString characters,
                                                          QString deckName)
{
    try {
        const QString diagram = co_await strokeOrder.generateStrokeOrder(characters);
        const QString stored = co_await anki.storeMediaFile(QDir(mediaFolder).filePath(diagram), diagram);
        co_await anki.addBasicNote(strokeFront(card), strokeBack(stored), deckName);
    } catch (const StrokeOrderError& error) {
        logLine(u"❌ Failed to generate stroke order card: "_s + error.caseName());
        logLine(u"   "_s + error.description());
    } catch (const std::exception& error) {
        logLine(u"❌ Failed to generate stroke order card: "_s + describeError(error));
    }
}

} // namespace cardora
