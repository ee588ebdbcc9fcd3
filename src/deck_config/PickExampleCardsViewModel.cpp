/*
 * Fetches note ids and then notes in slices from Anki, narrows them by a search text, and maps the
 * ticked ones to question and answer pairs. Toggling, clearing and saving emit the ticked ids
 * together with the cards built by selectedCards(), while the plain setters only raise property
 * signals. Each load takes a new generation number and compares it after every await before it
 * touches the object. Host callbacks are ordinary signal connections, so connectCallbacks() must
 * run before the first user action or that report is missed.
 */
#include "deck_config/PickExampleCardsViewModel.h"

#include "anki/AnkiConnectService.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/NotifyingSetter.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace cardora {

PickExampleCardsViewModel::PickExampleCardsViewModel(const QString& deckName, const QList<qint64>& initiallySelectedIds,
                                                     int existingManualCardCount, const QList<SampleCard>& pickedCards,
                                                     AnkiConnectService& anki, QObject* parent)
    : QObject(parent), m_deckName(deckName), m_initiallySelectedIds(initiallySelectedIds),
      m_existingManualCardCount(existingManualCardCount), m_anki(anki)
{
    for (const SampleCard& card : pickedCards) {
        // Cards without a note id are left out, which lets selectedCards() dereference noteId
        // without a check.
        if (card.noteId)
            m_pickedCards.append(card);
    }
}

void PickExampleCardsViewModel::connectCallbacks(const Callbacks& callbacks)
{
    // An empty std::function would throw when the signal fires, so only callbacks that are set get
    // connected. A second call with the same callbacks would connect them again and report twice.
    if (callbacks.onSelectionChange)
        connect(this, &PickExampleCardsViewModel::selectionChanged, this, callbacks.onSelectionChange);
    if (callbacks.onSave)
        connect(this, &PickExampleCardsViewModel::saveRequested, this, callbacks.onSave);
    if (callbacks.onClose)
        connect(this, &PickExampleCardsViewModel::closeRequested, this, callbacks.onClose);
}

void PickExampleCardsViewModel::setInitiallySelectedIds(const QList<qint64>& ids, const QList<SampleCard>& pickedCards)
{
    m_initiallySelectedIds = ids;
    m_pickedCards.clear();
    for (const SampleCard& card : pickedCards) {
        if (card.noteId)
            m_pickedCards.append(card);
    }
    // The kept cards are replaced first, so a listener of selectedChanged that asks for
    // selectedCards() gets the new ones. selectionChanged is not emitted, so the host is not
    // called back with its own ids.
    setSelected(ids);
}

int PickExampleCardsViewModel::selectionLimit() const
{
    // With 3 manual cards 7 notes may be ticked; with 12 the difference is -2 and the limit is
    // held at 0.
    return std::max(0, maxSampleCards - m_existingManualCardCount);
}

void PickExampleCardsViewModel::setIsLoading(bool value)
{
    assignIfChanged(this, m_isLoading, value, &PickExampleCardsViewModel::isLoadingChanged);
}

void PickExampleCardsViewModel::setAllNotes(const QList<NoteInfo>& value)
{
    if (assignIfChanged(this, m_allNotes, value, &PickExampleCardsViewModel::allNotesChanged))
        emit filteredNotesChanged();
}

void PickExampleCardsViewModel::setSelected(const QList<qint64>& value)
{
    // Both derived values are read before the assignment, because afterwards the old ones can't be
    // recomputed. With a limit of 7, going from 7 to 8 ids emits exceedsLimitChanged, and going
    // from 8 to 9 does not.
    const bool exceeded = exceedsLimit();
    const QString title = saveTitle();
    if (!assignIfChanged(this, m_selected, value, &PickExampleCardsViewModel::selectedChanged))
        return;
    if (exceedsLimit() != exceeded)
        emit exceedsLimitChanged();
    if (saveTitle() != title)
        emit saveTitleChanged();
}

void PickExampleCardsViewModel::setErrorMessage(const std::optional<QString>& value)
{
    assignIfChanged(this, m_errorMessage, value, &PickExampleCardsViewModel::errorMessageChanged);
}

void PickExampleCardsViewModel::setSearchText(const QString& value)
{
    if (assignIfChanged(this, m_searchText, value, &PickExampleCardsViewModel::searchTextChanged))
        emit filteredNotesChanged();
}

QList<NoteInfo> PickExampleCardsViewModel::filteredNotes() const
{
    if (m_searchText.isEmpty())
        return m_allNotes;
    const QString query = m_searchText.toLower();
    QList<NoteInfo> result;
    for (const NoteInfo& note : m_allNotes) {
        QStringList values;
        for (const NoteField& field : note.fields)
            values.append(field.value);
        // Field values are joined with a space in field-name order, so a query can match across
        // two neighbouring fields: "paris fr" finds a note holding "Paris" and then "France".
        if (values.join(QLatin1Char(' ')).toLower().contains(query) || note.modelName.toLower().contains(query))
            result.append(note);
    }
    return result;
}

QString PickExampleCardsViewModel::saveTitle() const
{
    return m_selected.isEmpty() ? QStringLiteral("Save (Clear All)") : QStringLiteral("Save Selection");
}

QList<SampleCard> PickExampleCardsViewModel::selectedCards() const
{
    // Cards from loaded notes come first, in the order of the loaded list, followed by kept cards;
    // the order of ticking is not preserved. The covered set gives each note id one card at most,
    // even if it occurs twice.
    const QSet<qint64> selected(m_selected.cbegin(), m_selected.cend());
    QList<SampleCard> cards;
    QSet<qint64> covered;
    for (const NoteInfo& note : m_allNotes) {
        if (!selected.contains(note.noteId) || covered.contains(note.noteId))
            continue;
        const auto [question, answer] = noteToSampleCard(note.modelName, note.fields);
        SampleCard card;
        card.question = question;
        card.answer = answer;
        card.noteId = note.noteId;
        cards.append(card);
        covered.insert(note.noteId);
    }
    // A ticked note that is not loaded (a load still running or failed, a
    // note moved or beyond the first 200) keeps the card it already had.
    for (const SampleCard& card : m_pickedCards) {
        if (selected.contains(*card.noteId) && !covered.contains(*card.noteId)) {
            cards.append(card);
            covered.insert(*card.noteId);
        }
    }
    return cards;
}

QCoro::Task<void> PickExampleCardsViewModel::loadExampleNotes()
{
    const quint64 generation = ++m_loadGeneration;
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    // The ticks return to the host's ids on each load, so a refresh drops ticks the host has not
    // handed back through setInitiallySelectedIds().
    setSelected(m_initiallySelectedIds);

    // The object may be destroyed while the coroutine is suspended, so after an await members are
    // reached through this guarded pointer, and only once current() has returned true.
    QPointer<PickExampleCardsViewModel> self(this);
    const QString deckName = m_deckName;
    // Only the newest load of a picker that still exists writes anything.
    const auto current = [self, generation] { return self && self->m_loadGeneration == generation; };
    try {
        const QString query = AnkiConnectService::deckSearch(deckName);
        const QList<qint64> ids = co_await m_anki.findNotes(query);
        if (!current())
            co_return;
        logLine(QStringLiteral("📝 [SamplePicker] findNotes returned %1 ids for deck: %2").arg(ids.size()).arg(deckName));
        if (ids.isEmpty()) {
            self->setAllNotes({});
            self->setIsLoading(false);
            co_return;
        }
        const QList<qint64> kept = ids.mid(0, maxNotes);
        QList<NoteInfo> loaded;
        // For 120 ids the slices are 0-50, 50-100 and 100-120; the end is exclusive and clamped to
        // the number kept.
        for (qsizetype start = 0; start < kept.size(); start += notesPerRequest) {
            const qsizetype end = std::min<qsizetype>(start + notesPerRequest, kept.size());
            const QList<qint64> slice = kept.mid(start, end - start);
            logLine(QStringLiteral("📝 [SamplePicker] notesInfo chunk range: %1-%2 (size=%3)")
                        .arg(start)
                        .arg(end)
                        .arg(slice.size()));
            const QList<NoteInfo> notes = co_await self->m_anki.notesInfo(slice);
            if (!current())
                co_return;
            logLine(QStringLiteral("📝 [SamplePicker] notesInfo decoded: %1 notes").arg(notes.size()));
            loaded.append(notes);
        }
        // The notes are published once, after the last slice, and before the loading flag drops,
        // so a listener of isLoadingChanged already sees the full list.
        self->setAllNotes(loaded);
        self->setIsLoading(false);
    } catch (const std::exception& error) {
        // A failure of a superseded load is discarded as well, so it can't put an error over the
        // newer load's state.
        if (!current())
            co_return;
        // The notes of slices that had arrived are dropped; the list keeps what it showed.
        self->setErrorMessage(describeError(error));
        self->setIsLoading(false);
    }
}

void PickExampleCardsViewModel::startLoading()
{
    startDetached(loadExampleNotes(), QStringLiteral("[SamplePicker] load"));
}

void PickExampleCardsViewModel::toggleSelection(qint64 noteId)
{
    QList<qint64> selected = m_selected;
    // Unticking works even above the limit. Ticking at the limit changes nothing, yet the
    // unchanged selection is still published.
    if (selected.contains(noteId))
        selected.removeAll(noteId);
    else if (selected.size() < selectionLimit())
        selected.append(noteId);
    setSelected(selected);
    publishSelection();
}

void PickExampleCardsViewModel::clearSelection()
{
    setSelected({});
    publishSelection();
}

void PickExampleCardsViewModel::saveSelection()
{
    const QList<qint64> ids = m_selected;
    const QList<SampleCard> cards = selectedCards();
    // A saveRequested handler may delete the picker, so the guard is tested before closeRequested
    // is emitted. Ids and cards are local copies and stay valid throughout.
    QPointer<PickExampleCardsViewModel> self(this);
    emit saveRequested(ids, cards);
    if (self)
        emit closeRequested();
}

void PickExampleCardsViewModel::close()
{
    emit closeRequested();
}

void PickExampleCardsViewModel::publishSelection()
{
    emit selectionChanged(m_selected, selectedCards());
}

std::pair<QString, QString> PickExampleCardsViewModel::noteToSampleCard(const QString& modelName,
                                                                        const QMap<QString, NoteField>& fields)
{
    // Anki gives the fields without their order in the note type; ours is
    // the field names' sorted order, the same for every note of a type.
    const QList<NoteField> values = fields.values();
    const QString firstValue = values.size() > 0 ? values.at(0).value : QString();
    const QString secondValue = values.size() > 1 ? values.at(1).value : QString();
    // The fallback applies only when the field is absent; a field that exists but is empty returns
    // its empty text.
    const auto field = [&fields](const QString& name, const QString& fallback) {
        const auto found = fields.constFind(name);
        return found == fields.cend() ? fallback : found->value;
    };
    const QString model = modelName.toLower();
    // Sorted order puts "Back" before "Front", so these notes need lookup by name to get the
    // question right. The test is a substring match, so "Basic (and reversed card)" counts too,
    // and a name containing both words is treated as basic.
    if (model.contains(QLatin1String("basic")))
        return {field(QStringLiteral("Front"), firstValue), field(QStringLiteral("Back"), secondValue)};
    if (model.contains(QLatin1String("cloze")))
        return {rewriteClozeMarkers(field(QStringLiteral("Text"), firstValue)),
                field(QStringLiteral("Back Extra"), secondValue)};
    return {firstValue, secondValue};
}

QString PickExampleCardsViewModel::rewriteClozeMarkers(const QString& text)
{
    // Openings and closings are replaced independently, so nesting works: "{{c1::a {{c2::b}}}}"
    // becomes "[a [b]]". A hint stays in the text, as "{{c1::Paris::city}}" becomes
    // "[Paris::city]", and a "}}" outside a cloze also turns into "]".
    static const QRegularExpression opening(QStringLiteral("\\{\\{c[0-9]+::"));
    static const QRegularExpression closing(QStringLiteral("\\}\\}"));
    QString result = text;
    result.replace(opening, QStringLiteral("["));
    result.replace(closing, QStringLiteral("]"));
    return result;
}

} // namespace cardora
