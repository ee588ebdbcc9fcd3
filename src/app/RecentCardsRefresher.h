#pragma once

#include "model/DeckConfiguration.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace cardora {

class AnkiConnectService;
class PreferencesManager;

// Keeps each deck's cache of recent cards: the newest notes of the deck,
// read from Anki as question and answer, stored in its configuration for
// the drafts that use them as examples.
class RecentCardsRefresher final : public QObject {
    Q_OBJECT
public:
    RecentCardsRefresher(PreferencesManager& preferences, std::shared_ptr<AnkiConnectService> anki,
                         QObject* parent = nullptr);

    // The deck's configuration with its newest notes as examples, or nothing.
    QCoro::Task<std::optional<DeckConfiguration>> refresh(QString deckName);

    // Question and answer of an Anki note, by its note type.
    struct QuestionAnswer {
        QString question;
        QString answer;
    };
    static QuestionAnswer noteFieldsToSampleCard(const QString& modelName, const QMap<QString, QString>& fields);
    static QString stripHTMLTags(const QString& text);

private:
    PreferencesManager& m_preferences;
    std::shared_ptr<AnkiConnectService> m_anki;
};

} // namespace cardora
