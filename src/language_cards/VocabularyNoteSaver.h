#pragma once

#include "anki/AnkiConnectService.h"
#include "language_cards/StrokeOrderService.h"
#include "model/LangCardData.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace cardora {

// Saves a drafted vocabulary card to Anki: the vocabulary note with its
// audio and image, then, for Chinese and Japanese words when asked, a
// "Basic" note that shows the stroke order of the word. The card is the
// drafted text as it is; the saver writes it into the fields escaped once.
// The coordinator's save step calls it and forgets the card afterwards.
class VocabularyNoteSaver {
public:
    enum class Media { sound, picture };
    // A saved card: the vocabulary note's id, and the files it went up
    // without.
    struct Saved {
        qint64 noteId = 0;
        QList<Media> leftOut;
        // What the editor tells the user when a file was left out.
        std::optional<QString> notice() const;
    };

    // anki uploads from the media folder the stroke-order service writes to.
    VocabularyNoteSaver(AnkiConnectService anki, StrokeOrderService strokeOrder, QString mediaFolder);

    // Only the vocabulary note can fail the save; a stroke-order card that
    // cannot be made is logged and left out. The media folder may have been
    // emptied since the card was drafted: a sound it lost is had again from
    // where the card got it (pronunciationURL) under the name the card knows;
    // one that cannot be had, and a picture it lost, are left out of the
    // note rather than failing the save.
    QCoro::Task<Saved> saveCard(LangCardData card, QString deckName, std::optional<QString> imageFilename,
                                bool showStrokeOrder) const;
    // The same; returns the vocabulary note's id.
    QCoro::Task<qint64> save(LangCardData card, QString deckName, std::optional<QString> imageFilename,
                             bool showStrokeOrder) const;

    // The characters drawn for the card: the Chinese base form whole, the
    // kanji of a Japanese one; nothing for other languages or a Japanese word
    // without kanji.
    static std::optional<QString> strokeCharacters(const LangCardData& card);
    // Reading, sound and picture on the front; the diagram on the back. The
    // names are those Anki stored the files under.
    static QString strokeFront(const LangCardData& card);
    static QString strokeBack(const QString& diagramFileName);

private:
    struct AtHand {
        LangCardData card;
        QList<Media> leftOut;
    };
    // The card with only the files the media folder holds now.
    static QCoro::Task<AtHand> mediaAtHand(QString mediaFolder, LangCardData card);
    static QCoro::Task<void> addStrokeOrderNote(AnkiConnectService anki, StrokeOrderService strokeOrder,
                                                QString mediaFolder, LangCardData card, QString characters,
                                                QString deckName);

    AnkiConnectService m_anki;
    StrokeOrderService m_strokeOrder;
    QString m_mediaFolder;
};

} // namespace cardora
