/*
 * Holds the working copy of one deck's configuration and turns edits into change signals and
 * requests to the host. A setter assigns and signals its field when the value differs, then
 * signals the values derived from it if they changed as well; replacing the whole configuration
 * goes through the same setters. Saving, cancelling, closing and picking cards are only emitted as
 * signals, which connectCallbacks ties to the host's functions. Some edits also mark steps of the
 * guided tour as done.
 */
#include "deck_config/DeckConfigDetailViewModel.h"

#include "base/NotifyingSetter.h"
#include "model/LanguageHelper.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace cardora {

DeckConfigDetailViewModel::DeckConfigDetailViewModel(const QString& deckName, const DeckConfiguration& configuration,
                                                     OnboardingState& onboarding, PreferencesManager& preferences,
                                                     QObject* parent)
    : QObject(parent), m_deckName(deckName), m_configuration(configuration), m_onboarding(onboarding),
      m_preferences(preferences)
{
}

// Call it once: a second call would connect the functions again and each request would reach the
// host twice. Empty functions are left out, since calling an empty std::function throws.
void DeckConfigDetailViewModel::connectCallbacks(const Callbacks& callbacks)
{
    if (callbacks.onSave)
        connect(this, &DeckConfigDetailViewModel::saveRequested, this, callbacks.onSave);
    if (callbacks.onCancel)
        connect(this, &DeckConfigDetailViewModel::cancelRequested, this, callbacks.onCancel);
    if (callbacks.onClose)
        connect(this, &DeckConfigDetailViewModel::closeRequested, this, callbacks.onClose);
    // Kept apart from the connection because cancelAndClose may need it when this object, and the
    // connection with it, is gone.
    m_onClose = callbacks.onClose;
    if (callbacks.onShowCardPicker)
        connect(this, &DeckConfigDetailViewModel::cardPickerRequested, this, callbacks.onShowCardPicker);
    if (callbacks.onConfigurationChange)
        connect(this, &DeckConfigDetailViewModel::configurationChanged, this, callbacks.onConfigurationChange);
}

void DeckConfigDetailViewModel::setPrompt(const QString& value)
{
    if (assignIfChanged(this, m_configuration.prompt, value, &DeckConfigDetailViewModel::promptChanged))
        markPromptAdded(value);
}

void DeckConfigDetailViewModel::setTargetLanguage(const std::optional<QString>& value)
{
    if (m_configuration.targetLanguage == value)
        return;
    assignLanguage(value);
}

void DeckConfigDetailViewModel::assignLanguage(const std::optional<QString>& value)
{
    // Derived values are read before the assignment to compare them afterwards. From no language
    // to "ja" both the section and the title change; from "en" to "ja" the section stays and only
    // the title is signalled.
    const bool showedGender = showsGenderSection();
    const QString oldTitle = languageMenuTitle();
    assignAndNotify(this, m_configuration.targetLanguage, value, &DeckConfigDetailViewModel::targetLanguageChanged);
    if (showsGenderSection() != showedGender)
        emit showsGenderSectionChanged();
    if (languageMenuTitle() != oldTitle)
        emit languageMenuTitleChanged();
}

void DeckConfigDetailViewModel::setPreferredGender(const std::optional<QString>& value)
{
    // Two preferences can give the same choice. Then only preferredGenderChanged is sent, and the
    // segments are not repainted.
    const QString oldChoice = preferredGenderChoice();
    if (assignIfChanged(this, m_configuration.preferredGender, value, &DeckConfigDetailViewModel::preferredGenderChanged)
        && preferredGenderChoice() != oldChoice)
        emit preferredGenderChoiceChanged();
}

void DeckConfigDetailViewModel::setUseRecentCards(bool value)
{
    assignIfChanged(this, m_configuration.useRecentCards, value, &DeckConfigDetailViewModel::useRecentCardsChanged);
}

void DeckConfigDetailViewModel::setSampleCards(const QList<SampleCard>& value)
{
    if (m_configuration.sampleCards == value)
        return;
    assignCards(value);
}

void DeckConfigDetailViewModel::assignCards(const QList<SampleCard>& cards)
{
    // Read first, so that the signal goes out only when the change crosses the limit and not for
    // every edit of a card.
    const bool couldAdd = canAddSampleCard();
    assignAndNotify(this, m_configuration.sampleCards, cards, &DeckConfigDetailViewModel::sampleCardsChanged);
    if (canAddSampleCard() != couldAdd)
        emit canAddSampleCardChanged();
}

void DeckConfigDetailViewModel::setSampleNoteIds(const std::optional<QList<qint64>>& value)
{
    assignIfChanged(this, m_configuration.sampleNoteIds, value, &DeckConfigDetailViewModel::sampleNoteIdsChanged);
}

void DeckConfigDetailViewModel::setScrollToCardId(const std::optional<QUuid>& value)
{
    assignIfChanged(this, m_scrollToCardId, value, &DeckConfigDetailViewModel::scrollToCardIdChanged);
}

void DeckConfigDetailViewModel::setPromptFocused(bool value)
{
    assignIfChanged(this, m_promptFocused, value, &DeckConfigDetailViewModel::promptFocusedChanged);
}

bool DeckConfigDetailViewModel::showsGenderSection() const
{
    return m_configuration.targetLanguage.has_value() && !m_configuration.targetLanguage->isEmpty();
}

QString DeckConfigDetailViewModel::languageMenuTitle() const
{
    return m_configuration.targetLanguage ? languageLabel(*m_configuration.targetLanguage) : noLanguageTitle;
}

void DeckConfigDetailViewModel::replaceConfiguration(const DeckConfiguration& configuration)
{
    // Field by field, so every view bound to a field follows.
    m_configuration.id = configuration.id;
    // These fields are set without a signal and before the setters run, so whoever reacts to a
    // setter's signal already finds them new. The cards come last for the same reason: the rows
    // are rebuilt when everything else is in place.
    m_configuration.deckName = configuration.deckName;
    m_configuration.deckId = configuration.deckId;
    m_configuration.cachedRecentCards = configuration.cachedRecentCards;
    setPrompt(configuration.prompt);
    setTargetLanguage(configuration.targetLanguage);
    setPreferredGender(configuration.preferredGender);
    setUseRecentCards(configuration.useRecentCards);
    setSampleNoteIds(configuration.sampleNoteIds);
    setSampleCards(configuration.sampleCards);
}

// Returns a copy, so changing it does not touch the configuration; changes go through the setters.
std::optional<SampleCard> DeckConfigDetailViewModel::card(const QUuid& id) const
{
    for (const SampleCard& card : m_configuration.sampleCards) {
        if (card.id == id)
            return card;
    }
    return std::nullopt;
}

void DeckConfigDetailViewModel::setCardQuestion(const QUuid& id, const QString& question)
{
    // The edit is made in a copy. Changed in place, the stored list would equal the new one, and
    // setSampleCards would see no difference and send no signal. An unknown id changes nothing.
    QList<SampleCard> cards = m_configuration.sampleCards;
    for (SampleCard& card : cards) {
        if (card.id == id) {
            card.question = question;
            setSampleCards(cards);
            return;
        }
    }
}

void DeckConfigDetailViewModel::setCardAnswer(const QUuid& id, const QString& answer)
{
    QList<SampleCard> cards = m_configuration.sampleCards;
    for (SampleCard& card : cards) {
        if (card.id == id) {
            card.answer = answer;
            setSampleCards(cards);
            return;
        }
    }
}

void DeckConfigDetailViewModel::addSampleCard()
{
    if (!canAddSampleCard())
        return;
    SampleCard card;
    QList<SampleCard> cards = m_configuration.sampleCards;
    cards.append(card);
    assignCards(cards);
    // Set after assignCards, so that the view has already made the new row when it is told to
    // scroll to it.
    setScrollToCardId(card.id);
    // Cleared again so that the next new card is a change too.
    QTimer::singleShot(scrollResetMs, this, [this] { setScrollToCardId(std::nullopt); });
    if (m_onboarding.isInGuidedDeckConfig()
        && m_onboarding.currentDeckConfigStep() == DeckConfigStep::createSampleCard)
        m_onboarding.setHasCreatedSampleCard(true);
}

// A picked card is recorded twice, as a sample card and by its note id, and both entries must go.
// A card without a note id leaves the id list alone.
void DeckConfigDetailViewModel::deleteSampleCard(const SampleCard& card)
{
    if (card.noteId && m_configuration.sampleNoteIds) {
        QList<qint64> ids = *m_configuration.sampleNoteIds;
        ids.removeAll(*card.noteId);
        setSampleNoteIds(ids);
    }
    QList<SampleCard> cards = m_configuration.sampleCards;
    cards.removeIf([&card](const SampleCard& other) { return other.id == card.id; });
    setSampleCards(cards);
    // A deletion is reported to the host at once, without waiting for save. It comes last, so that
    // the copy sent lacks both the card and its note id.
    emit configurationChanged(m_configuration);
}

// A name "German" with the native name "Deutsch" gives "German (Deutsch)"; a code LanguageHelper
// does not find, such as "xx", is shown as "XX".
QString DeckConfigDetailViewModel::languageLabel(const QString& code)
{
    if (const std::optional<Language> language = LanguageHelper::language(code))
        return language->name + QStringLiteral(" (") + language->nativeName + QLatin1Char(')');
    return code.toUpper();
}

QList<DeckConfigDetailViewModel::LanguageMenuItem> DeckConfigDetailViewModel::languageMenu()
{
    QList<LanguageMenuItem> items{{noLanguageTitle, std::nullopt}};
    for (const Language& language : LanguageHelper::supportedLanguages())
        items.append({languageLabel(language.code), language.code});
    return items;
}

// Merges a pick into a configuration without changing the one passed in. Cards without a note id
// come first, then the new cards, then old picked cards whose note is still chosen but has no new
// card. Example: A without a note, B of note 1 and C of note 2, with notes 2 and 3 picked and a
// new card D of note 3, give A, D, C; B is dropped.
DeckConfiguration DeckConfigDetailViewModel::withPickedExamples(const DeckConfiguration& configuration,
                                                                const QList<qint64>& noteIds,
                                                                const QList<SampleCard>& cards)
{
    DeckConfiguration result = configuration;
    result.sampleNoteIds = noteIds;
    QList<SampleCard> samples;
    for (const SampleCard& card : configuration.sampleCards) {
        if (!card.noteId)
            samples.append(card);
    }
    samples.append(cards);
    QSet<qint64> covered;
    for (const SampleCard& card : cards) {
        if (card.noteId)
            covered.insert(*card.noteId);
    }
    const QSet<qint64> picked(noteIds.cbegin(), noteIds.cend());
    for (const SampleCard& card : configuration.sampleCards) {
        if (card.noteId && picked.contains(*card.noteId) && !covered.contains(*card.noteId)) {
            samples.append(card);
            // Keeps a second old card of the same note from being added.
            covered.insert(*card.noteId);
        }
    }
    result.sampleCards = samples;
    return result;
}

int DeckConfigDetailViewModel::manualSampleCardCount(const DeckConfiguration& configuration)
{
    return int(std::count_if(configuration.sampleCards.cbegin(), configuration.sampleCards.cend(),
                             [](const SampleCard& card) { return !card.noteId.has_value(); }));
}

void DeckConfigDetailViewModel::save()
{
    // The id is filled into a copy, so the working copy stays as edited. With no cache, or no
    // entry for the deck name, the configuration is still sent, without an id.
    DeckConfiguration configuration = m_configuration;
    if (!configuration.deckId) {
        // Keyed by id, the configuration follows the deck when it is renamed in Anki.
        const auto cache = m_preferences.load<PreferencesManager::CacheData>(m_preferences.cacheFileURL());
        if (cache && cache->deckNameToIdCache) {
            const auto found = cache->deckNameToIdCache->constFind(m_deckName);
            if (found != cache->deckNameToIdCache->cend())
                configuration.deckId = *found;
        }
    }
    emit saveRequested(configuration);
}

void DeckConfigDetailViewModel::cancel()
{
    emit cancelRequested();
}

void DeckConfigDetailViewModel::cancelAndClose()
{
    // The host may delete the editor while it cancels; the window is still
    // to be closed then.
    const std::function<void()> close = m_onClose;
    // Becomes null if the object is destroyed during the emit. After that no member may be
    // touched, only the local copy of the function. Just one branch runs, so the close is asked
    // for once.
    QPointer<DeckConfigDetailViewModel> self(this);
    emit cancelRequested();
    if (self)
        emit closeRequested();
    else if (close)
        close();
}

void DeckConfigDetailViewModel::showCardPicker()
{
    // Hands over the working copy, so the picker starts from the cards now on screen, saved or
    // not.
    emit cardPickerRequested(m_configuration);
}

// Called for every real change of the prompt. Clearing the text does not count as adding one, nor
// does it take back a step already done.
void DeckConfigDetailViewModel::markPromptAdded(const QString& prompt)
{
    if (m_onboarding.isInGuidedDeckConfig() && m_onboarding.currentDeckConfigStep() == DeckConfigStep::addPrompt
        && !prompt.isEmpty())
        m_onboarding.setHasAddedPrompt(true);
}

} // namespace cardora
