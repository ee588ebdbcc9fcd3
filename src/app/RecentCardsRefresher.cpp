/*
 * Turns a deck's newest Anki notes into plain question and answer pairs and stores them in the
 * deck's configuration. refresh reads the configuration, waits for Anki twice (note ids, then
 * their contents), converts each note with noteFieldsToSampleCard, then reads the configuration
 * again before saving. Every way out without a stored result gives nullopt.
 */
#include "app/RecentCardsRefresher.h"

#include "anki/AnkiConnectService.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "model/PreferencesManager.h"

#include <QPointer>
#include <QRegularExpression>

namespace cardora {

RecentCardsRefresher::RecentCardsRefresher(PreferencesManager& preferences, std::shared_ptr<AnkiConnectService> anki,
                                           QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_anki(std::move(anki))
{
}

QString RecentCardsRefresher::stripHTMLTags(const QString& text)
{
    // At least one character is needed between the brackets, so "<b>Paris</b>" becomes "Paris"
    // while "<>" stays. Tags leave no space behind: "a<br>b" becomes "ab".
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    QString stripped = text;
    stripped.replace(tags, QString());
    return stripped.trimmed();
}

RecentCardsRefresher::QuestionAnswer RecentCardsRefresher::noteFieldsToSampleCard(const QString& modelName,
                                                                                  const QMap<QString, QString>& fields)
{
    // Matched by substring without regard to case, so "Basic (and reversed card)" takes the first
    // branch. A field missing from the map gives an empty string.
    const QString name = modelName.toLower();
    if (name.contains(QLatin1String("basic")))
        return {stripHTMLTags(fields.value(QStringLiteral("Front"))), stripHTMLTags(fields.value(QStringLiteral("Back")))};
    if (name.contains(QLatin1String("cloze"))) {
        // Removes the cloze wrapping and keeps the answer: "{{c1::Paris}} is in France" becomes
        // "Paris is in France".
        static const QRegularExpression opening(QStringLiteral("\\{\\{c\\d+::"));
        QString text = fields.value(QStringLiteral("Text"));
        text.replace(opening, QString());
        text.replace(QLatin1String("}}"), QString());
        return {stripHTMLTags(text), stripHTMLTags(fields.value(QStringLiteral("Back Extra")))};
    }
    // The map is ordered by field name, not by the note type's order.
    const QStringList values = fields.values();
    // With the fields Word and Meaning, Meaning becomes the question, as it sorts first. value()
    // gives an empty string when there are fewer than two fields.
    return {stripHTMLTags(values.value(0)), stripHTMLTags(values.value(1))};
}

QCoro::Task<std::optional<DeckConfiguration>> RecentCardsRefresher::refresh(QString deckName)
{
    // This object may be destroyed while the coroutine waits. The QPointer tells afterwards, and
    // the local copy of the service pointer keeps the service alive until then.
    QPointer<RecentCardsRefresher> self(this);
    const std::optional<DeckConfiguration> configuration = m_preferences.getDeckConfiguration(deckName);
    if (!configuration || !configuration->useRecentCards) {
        logLine(QStringLiteral("⏭️ [RecentCards] Skipping refresh - config missing or useRecentCards disabled"));
        co_return std::nullopt;
    }
    const std::shared_ptr<AnkiConnectService> anki = m_anki;
    QList<SampleCard> cards;
    try {
        // At most five notes are asked for; an empty answer leaves the cache stored earlier as it
        // is.
        const QList<qint64> ids = co_await anki->recentNoteIds(deckName, 5);
        if (ids.isEmpty()) {
            logLine(QStringLiteral("📝 [RecentCards] No recent notes found for deck: ") + deckName);
            co_return std::nullopt;
        }
        const QList<NoteInfo> notes = co_await anki->notesInfo(ids);
        for (const NoteInfo& note : notes) {
            QMap<QString, QString> fields;
            for (auto it = note.fields.cbegin(); it != note.fields.cend(); ++it)
                fields.insert(it.key(), it.value().value);
            const QuestionAnswer qa = noteFieldsToSampleCard(note.modelName, fields);
            SampleCard card;
            card.question = qa.question;
            card.answer = qa.answer;
            cards.append(card);
        }
    } catch (const std::exception& error) {
        logLine(QStringLiteral("❌ [RecentCards] Failed to refresh: ") + describeError(error));
        co_return std::nullopt;
    }
    // Must come before m_preferences is used below, since members of a destroyed object cannot be
    // read.
    if (!self)
        co_return std::nullopt;

    // The user may have saved the deck's configuration while Anki answered:
    // store what is there now, never the copy read before.
    PreferencesManager& preferences = m_preferences;
    std::optional<DeckConfiguration> current = preferences.getDeckConfiguration(deckName);
    if (!current) {
        logLine(QStringLiteral("⏭️ [RecentCards] Configuration removed meanwhile - nothing stored"));
        co_return std::nullopt;
    }
    current->cachedRecentCards = cards;
    preferences.saveDeckConfiguration(*current);
    logLine(QStringLiteral("✅ [RecentCards] Successfully cached %1 recent cards").arg(cards.size()));
    if (!cards.isEmpty()) {
        logLine(QStringLiteral("   First card Q: ") + cards.first().question.left(50));
        logLine(QStringLiteral("   First card A: ") + cards.first().answer.left(50));
    }
    // Runs after the save and touches only the returned copy: if the user switched recent cards
    // off during the wait, the caller gets none, while the stored cache keeps them.
    if (!current->useRecentCards)
        current->cachedRecentCards.clear();
    co_return current;
}

} // namespace cardora
