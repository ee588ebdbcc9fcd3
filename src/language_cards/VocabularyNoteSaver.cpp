/*
 * Turns a drafted card into one or two Anki notes. saveCard first drops or fetches again the files
 * the media folder has lost, then adds the vocabulary note, and last, when asked and the word has
 * characters to draw, hands over to addStrokeOrderNote. The order matters: the second note cites
 * the file names returned for the first, and a failure in the second no longer undoes the save.
 * What was left out travels from mediaAtHand into Saved, whose notice picks the text for the user.
 */
#include "language_cards/VocabularyNoteSaver.h"

#include "anki/NoteFieldText.h"
#include "base/Errors.h"
#include "base/LinuxTexts.h"
#include "base/Log.h"
#include "language_cards/MediaCacheService.h"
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
    // A Chinese base form is returned whole, with no filtering and no check for emptiness; only
    // the Japanese branch picks characters out.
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
    // The reading is escaped here, so callers must pass the card with its raw ipa. Passing the
    // already escaped field text of saveCard would escape it twice.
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

std::optional<QString> VocabularyNoteSaver::Saved::notice() const
{
    const bool sound = leftOut.contains(Media::sound);
    const bool picture = leftOut.contains(Media::picture);
    // Both losses are tested together first; otherwise a card without sound and picture would be
    // reported as missing its sound alone.
    if (sound && picture)
        return texts::cardSavedWithoutSoundAndPictureNotice;
    if (sound)
        return texts::cardSavedWithoutSoundNotice;
    if (picture)
        return texts::cardSavedWithoutPictureNotice;
    return std::nullopt;
}

// Static, with its parameters by value: the coroutine frame owns its copies, so nothing here
// depends on the saver or the caller's card across the wait for the download.
QCoro::Task<VocabularyNoteSaver::AtHand> VocabularyNoteSaver::mediaAtHand(QString mediaFolder, LangCardData card)
{
    const MediaCacheService cache(mediaFolder);
    AtHand atHand{card, {}};
    if (card.pronunciationLocalPath && !cache.holdsFile(*card.pronunciationLocalPath)) {
        const QString lost = *card.pronunciationLocalPath;
        logLine(u"⚠️ Pronunciation audio is no longer in the media folder: "_s + lost);
        // Stays empty both when the card has no pronunciationURL and when the fetch throws, so the
        // two cases end alike: the path is cleared and sound joins leftOut.
        std::optional<QString> restored;
        if (card.pronunciationURL) {
            try {
                restored = co_await cache.restoreAudio(*card.pronunciationURL, lost, card.baseForm, card.languageCode);
                logLine(u"✅ Pronunciation audio fetched again: "_s + *restored);
            } catch (const std::exception& error) {
                logLine(u"⚠️ Failed to fetch pronunciation audio again: "_s + describeError(error));
            }
        }
        // Overwrites the path in either case. A lost name left in the card would make the later
        // upload refer to a file the folder does not hold.
        atHand.card.pronunciationLocalPath = restored;
        if (!restored)
            atHand.leftOut.append(Media::sound);
    }
    // The picture is cached just before the save, from the editor's bytes;
    // the card knows no other source of it.
    if (card.imageLocalPath && !cache.holdsFile(*card.imageLocalPath)) {
        logLine(u"⚠️ Image is no longer in the media folder: "_s + *card.imageLocalPath);
        atHand.card.imageLocalPath.reset();
        atHand.leftOut.append(Media::picture);
    }
    co_return atHand;
}

QCoro::Task<qint64> VocabularyNoteSaver::save(LangCardData card, QString deckName,
                                              std::optional<QString> imageFilename, bool showStrokeOrder) const
{
    const Saved saved = co_await saveCard(std::move(card), std::move(deckName), std::move(imageFilename),
                                          showStrokeOrder);
    co_return saved.noteId;
}

QCoro::Task<VocabularyNoteSaver::Saved> VocabularyNoteSaver::saveCard(LangCardData drafted, QString deckName,
                                                                      std::optional<QString> imageFilename,
                                                                      bool showStrokeOrder) const
{
    // The members are copied into the coroutine frame before the first co_await, so the rest of
    // the save does not touch this object after a suspension.
    const AnkiConnectService anki = m_anki;
    const StrokeOrderService strokeOrder = m_strokeOrder;
    const QString mediaFolder = m_mediaFolder;
    // A given file name replaces the card's own image, and has to do so before mediaAtHand, which
    // checks that the picture is really in the folder. Without one, the card's image path stands.
    if (imageFilename)
        drafted.imageLocalPath = imageFilename;
    AtHand atHand = co_await mediaAtHand(mediaFolder, drafted);
    const LangCardData& card = atHand.card;
    // The vocabulary note gets the drafted words as field text; the
    // stroke-order note escapes its own copy of the reading.
    LangCardData fieldText = card;
    fieldText.baseForm = NoteFieldText::fromText(card.baseForm);
    fieldText.ipa = NoteFieldText::fromText(card.ipa);
    // An exception from this call leaves saveCard, and no stroke-order note is attempted. Deck
    // name and escaped text go in; the note's id and the names of its stored files come back.
    const AnkiConnectService::LangNote note = co_await anki.addLangNote(fieldText, deckName);
    if (showStrokeOrder) {
        // Takes the unescaped card, since the characters to draw must come from the word itself
        // and not from its field text.
        if (const auto characters = strokeCharacters(card)) {
            // The stroke-order note cites the files the vocabulary note got.
            LangCardData stored = card;
            stored.pronunciationLocalPath = note.audioName;
            stored.imageLocalPath = note.imageName;
            co_await addStrokeOrderNote(anki, strokeOrder, mediaFolder, stored, *characters, deckName);
        }
    }
    Saved saved{note.id, atHand.leftOut};
    co_return saved;
}

QCoro::Task<void> VocabularyNoteSaver::addStrokeOrderNote(AnkiConnectService anki, StrokeOrderService strokeOrder,
                                                          QString mediaFolder, LangCardData card, QString characters,
                                                          QString deckName)
{
    // The vocabulary note already exists by now. An exception let out of here would make saveCard
    // fail without returning that note's id, so standard exceptions end in the log.
    try {
        const QString diagram = co_await strokeOrder.generateStrokeOrder(characters);
        // The diagram is uploaded from the media folder under its bare name. The back then cites
        // the name this call returns, which need not be assumed equal to the one sent.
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
