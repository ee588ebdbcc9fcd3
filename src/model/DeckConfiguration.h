#pragma once

#include "model/SampleCard.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace cardora {

// What shapes the cards drafted for one deck: instructions for the AI,
// example cards, the language the deck teaches and the voice of its audio.
struct DeckConfiguration {
    QUuid id = QUuid::createUuid();
    QString deckName;                                  // full name, levels joined by "::"
    std::optional<qint64> deckId;                      // unknown until learnt from Anki
    QString prompt;
    QList<SampleCard> sampleCards;
    std::optional<QList<qint64>> sampleNoteIds;
    std::optional<QString> targetLanguage;             // a code of LanguageHelper's table
    std::optional<QString> preferredGender = QStringLiteral("m");   // "m" or "f"
    bool useRecentCards = true;
    QList<SampleCard> cachedRecentCards;               // in memory only, never written

    DeckConfiguration() = default;
    // A new configuration for a deck, with the starting values.
    explicit DeckConfiguration(const QString& deckName) : deckName(deckName) {}

    // The block of text this deck adds to the AI's system prompt: the
    // user's instructions and up to ten numbered examples. Empty when the
    // configuration has neither.
    QString buildDeckContext() const;

    QJsonObject toJson() const;
    static std::optional<DeckConfiguration> fromJson(const QJsonObject& object, QString* error = nullptr);

    friend bool operator==(const DeckConfiguration&, const DeckConfiguration&) = default;
};

} // namespace cardora
