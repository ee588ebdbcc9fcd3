/*
 * Holds what the settings window shows and turns user actions into changes of it, telling bound
 * views through Qt signals. Plain fields are written by their setters here, while the sign-in
 * fields live in a child form whose signals are passed on. Deck data flows from Anki into the
 * stored id cache, from there into an in-memory configuration table, and back to disk only through
 * saveDeckConfiguration. The coroutines watch this object and the account service with QPointer
 * and check them after a wait before touching them again. Short results go to a toast, changes
 * that could not be kept go to a lasting notice.
 */
#include "settings/SettingsViewModel.h"

#include "deck_config/DeckConfigDetailViewModel.h"

#include "account/SupabaseService.h"
#include "anki/AnkiConnectService.h"
#include "base/BuildConfig.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/NotifyingSetter.h"
#include "controls/WebLinks.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace cardora {

SettingsViewModel::SettingsViewModel(SupabaseService& account, AnkiConnectService& anki, PreferencesManager& preferences,
                                     OnboardingState& onboardingState, Pasteboard& pasteboard, UrlOpener& urlOpener,
                                     QObject* parent)
    : QObject(parent), m_account(&account), m_anki(anki), m_preferences(preferences),
      m_onboardingState(onboardingState), m_pasteboard(pasteboard), m_urlOpener(urlOpener),
      m_accountForm(new AccountFormViewModel(&account, AccountFormViewModel::settingsRules(), this))
{
    using Form = AccountFormViewModel;
    // The form owns these values, so its signals are chained straight to the signals of the same
    // name here. Without a connection, a view bound to this model would miss changes the form
    // makes itself, such as an error after a request.
    connect(m_accountForm, &Form::emailChanged, this, &SettingsViewModel::emailChanged);
    connect(m_accountForm, &Form::passwordChanged, this, &SettingsViewModel::passwordChanged);
    connect(m_accountForm, &Form::confirmPasswordChanged, this, &SettingsViewModel::confirmPasswordChanged);
    connect(m_accountForm, &Form::isSignUpChanged, this, &SettingsViewModel::isSignUpChanged);
    connect(m_accountForm, &Form::isAuthLoadingChanged, this, &SettingsViewModel::isAuthLoadingChanged);
    connect(m_accountForm, &Form::authErrorMessageChanged, this, &SettingsViewModel::authErrorMessageChanged);
    connect(m_accountForm, &Form::isFormValidChanged, this, &SettingsViewModel::isFormValidChanged);
    connect(m_accountForm, &Form::isPasswordTooShortChanged, this, &SettingsViewModel::isPasswordTooShortChanged);
    // A notice text wins over sessionKept. When the session was kept, both variants of the session
    // notice are withdrawn, since either may be standing. The QPointer turns an outcome that
    // arrives after this model has gone into a no-op.
    m_accountForm->setOutcomeHandler([self = QPointer(this)](const AccountFormViewModel::Outcome& outcome) {
        if (self && !outcome.notice.isEmpty())
            self->setNotice(outcome.notice);
        else if (self && outcome.sessionKept)
            self->withdrawNotice({Form::sessionNotKeptNotice(true), Form::sessionNotKeptNotice(false)});
    });
    // The callback gets the path of the file that works again and withdraws only that file's
    // notices. Each file has two, one for a failed write and one for an unreadable file, and both
    // go because either may have been told.
    preferences.whenKeptAgain(this, [this](const QString& path) {
        if (path == m_preferences.deckConfigurationsFileURL())
            withdrawNotice({deckConfigurationsNotSavedNotice, deckConfigurationsNotKeptNotice});
        else if (path == m_preferences.windowStateFileURL())
            withdrawNotice({windowPlaceNotSavedNotice, windowPlaceNotKeptNotice});
    });
    // The onboarding's notice stays in the band after its page has gone.
    preferences.userDefaults().whenKeptAgain(this, [this] {
        withdrawNotice({OnboardingViewModel::notSavedNotice, OnboardingViewModel::notKeptNotice});
    });
    connect(&account, &SupabaseService::isAuthenticatedChanged, this, &SettingsViewModel::isAuthenticatedChanged);
    connect(&account, &SupabaseService::userProfileChanged, this, &SettingsViewModel::profileEmailChanged);
    // Gone reads as signed out; observers learn it like any other change.
    connect(&account, &QObject::destroyed, this, [this] {
        // QPointer is already null when destroyed() is emitted, so observers that read the
        // properties from these signals get false and an empty e-mail.
        emit isAuthenticatedChanged();
        emit profileEmailChanged();
    });
}

SettingsViewModel::~SettingsViewModel() = default;

SupabaseService* SettingsViewModel::supabaseService() const
{
    return m_account;
}

void SettingsViewModel::setSelectedCategory(SettingsCategory value)
{
    assignAndNotify(this, m_selectedCategory, value, &SettingsViewModel::selectedCategoryChanged);
}

void SettingsViewModel::setIncludeOnboardingCategory(bool value)
{
    assignAndNotify(this, m_includeOnboardingCategory, value, &SettingsViewModel::includeOnboardingCategoryChanged);
}

void SettingsViewModel::setShowOnboardingHints(bool value)
{
    assignAndNotify(this, m_showOnboardingHints, value, &SettingsViewModel::showOnboardingHintsChanged);
}

void SettingsViewModel::setAvailableDecks(const QStringList& value)
{
    assignAndNotify(this, m_availableDecks, value, &SettingsViewModel::availableDecksChanged);
}

void SettingsViewModel::setIsLoadingDecks(bool value)
{
    assignAndNotify(this, m_isLoadingDecks, value, &SettingsViewModel::isLoadingDecksChanged);
}

void SettingsViewModel::setDeckConfigurations(const DeckConfigurationTable& value)
{
    assignAndNotify(this, m_deckConfigurations, value, &SettingsViewModel::deckConfigurationsChanged);
}

void SettingsViewModel::setRefreshKey(const QUuid& value)
{
    assignAndNotify(this, m_refreshKey, value, &SettingsViewModel::refreshKeyChanged);
}

void SettingsViewModel::setSelectedDeckForConfig(const std::optional<QString>& value)
{
    assignAndNotify(this, m_selectedDeckForConfig, value, &SettingsViewModel::selectedDeckForConfigChanged);
}

void SettingsViewModel::setShowingCardPicker(bool value)
{
    assignAndNotify(this, m_showingCardPicker, value, &SettingsViewModel::showingCardPickerChanged);
}

void SettingsViewModel::setCardPickerDeckName(const QString& value)
{
    assignAndNotify(this, m_cardPickerDeckName, value, &SettingsViewModel::cardPickerDeckNameChanged);
}

void SettingsViewModel::setCardPickerConfiguration(const std::optional<DeckConfiguration>& value)
{
    assignAndNotify(this, m_cardPickerConfiguration, value, &SettingsViewModel::cardPickerConfigurationChanged);
}

void SettingsViewModel::setEmail(const QString& value)
{
    // Nothing is emitted or stored here: the form's own signal comes back through the connection
    // made in the constructor. The same holds for the other setters that forward to the form.
    m_accountForm->setEmail(value);
}

void SettingsViewModel::setPassword(const QString& value)
{
    m_accountForm->setPassword(value);
}

void SettingsViewModel::setConfirmPassword(const QString& value)
{
    m_accountForm->setConfirmPassword(value);
}

void SettingsViewModel::setIsSignUp(bool value)
{
    m_accountForm->setIsSignUp(value);
}

void SettingsViewModel::setIsAuthLoading(bool value)
{
    m_accountForm->setIsAuthLoading(value);
}

void SettingsViewModel::setAuthErrorMessage(const QString& value)
{
    m_accountForm->setAuthErrorMessage(value);
}

void SettingsViewModel::setShowingResetPassword(bool value)
{
    assignAndNotify(this, m_showingResetPassword, value, &SettingsViewModel::showingResetPasswordChanged);
}

void SettingsViewModel::setResetEmail(const QString& value)
{
    assignAndNotify(this, m_resetEmail, value, &SettingsViewModel::resetEmailChanged);
}

void SettingsViewModel::setResetMessage(const QString& value)
{
    assignAndNotify(this, m_resetMessage, value, &SettingsViewModel::resetMessageChanged);
}

void SettingsViewModel::setShowingSaved(bool value)
{
    assignAndNotify(this, m_showingSaved, value, &SettingsViewModel::showingSavedChanged);
}

void SettingsViewModel::setSavedMessage(const QString& value)
{
    assignAndNotify(this, m_savedMessage, value, &SettingsViewModel::savedMessageChanged);
}

bool SettingsViewModel::isFormValid() const
{
    return m_accountForm->isFormValid();
}

bool SettingsViewModel::isPasswordTooShort() const
{
    return m_accountForm->isPasswordTooShort();
}

bool SettingsViewModel::isAuthenticated() const
{
    return m_account && m_account->isAuthenticated();
}

QString SettingsViewModel::profileEmail() const
{
    // Two separate cases give an empty string: the service has gone, or it has no profile loaded.
    if (!m_account || !m_account->userProfile())
        return {};
    return m_account->userProfile()->email;
}

// MARK: pages and onboarding

QList<SettingsCategory> SettingsViewModel::sidebarCategories() const
{
    // The filter works on a local list, so the row is back as soon as the flag is set again.
    QList<SettingsCategory> categories = allSettingsCategories();
    if (!m_includeOnboardingCategory)
        categories.removeAll(SettingsCategory::onboarding);
    return categories;
}

void SettingsViewModel::exitOnboarding()
{
    // The sidebar loses its row before the selection moves, so a listener to the first signal can
    // still read onboarding as the selected category.
    setIncludeOnboardingCategory(false);
    setSelectedCategory(SettingsCategory::deckConfiguration);
}

void SettingsViewModel::finishOnboarding()
{
    exitOnboarding();
    setShowOnboardingHints(true);
}

void SettingsViewModel::dismissHints()
{
    setShowOnboardingHints(false);
}

// MARK: deck list

void SettingsViewModel::startDeckLoading()
{
    // Set before the coroutine starts, so the list already reads as loading when the first request
    // goes out. loadDecks clears it on both success and failure, unless a newer load has taken
    // over.
    setIsLoadingDecks(true);
    startDetached(loadDecks(), QStringLiteral("Deck loading"));
}

namespace {
// Shared by all models and kept outside them, because a load can outlive the model that started
// it. It is a plain int, so loads must all run on one thread.
int g_runningDeckLoads = 0;
} // namespace

int SettingsViewModel::runningDeckLoads()
{
    return g_runningDeckLoads;
}

QCoro::Task<void> SettingsViewModel::loadDecks()
{
    ++g_runningDeckLoads;
    // The guard lives in the coroutine frame, so the count drops on each early co_return and on an
    // exception as well. It captures nothing of the model, which may be gone by then.
    const auto finished = qScopeGuard([] { --g_runningDeckLoads; });
    // After a co_await, `this` may be dangling; from there on members are reached only through
    // self, once current() has confirmed it.
    QPointer<SettingsViewModel> self(this);
    // Each load takes the next number. If load 1 is waiting when load 2 starts, m_deckLoad is 2,
    // so load 1 finds 2 != 1 when it resumes and stops, leaving the loading flag to load 2.
    const quint64 load = ++m_deckLoad;
    // A copy of the client (same address, same HTTP client): the page may
    // close while Anki answers.
    const AnkiConnectService anki = m_anki;
    // Gone, or overtaken by a newer load: nothing more is asked or written.
    const auto current = [&self, load] { return self && self->m_deckLoad == load; };
    QStringList names;
    QMap<QString, qint64> ids;
    // Becomes true only after both answers are in. If the names arrive but the ids request throws,
    // the names are dropped too, so the list and the id cache are not updated from half a result.
    bool loaded = false;
    try {
        names = co_await anki.sendRequest<QStringList>(QStringLiteral("deckNames"));
        if (!current())
            co_return;
        ids = co_await anki.sendRequest<QMap<QString, qint64>>(QStringLiteral("deckNamesAndIds"));
        loaded = true;
    } catch (const std::exception&) {
        // Anki closed or the add-on missing: the list keeps what it showed.
    }
    // Checked again because the second request, or a failed one, may have taken long enough for
    // the model to close or a newer load to start.
    if (!current())
        co_return;
    if (!loaded) {
        self->setIsLoadingDecks(false);
        co_return;
    }
    // Must come before applyLoadedDecks: that call rebuilds the configuration table from the
    // stored id cache, and with the old cache a renamed deck would still appear under its former
    // name.
    self->preferences().migrateDeckConfigurationsToIds(ids);
    self->applyLoadedDecks(names);
}

void SettingsViewModel::applyLoadedDecks(const QStringList& deckNames)
{
    // The new refresh key comes last, so whoever reacts to it finds the deck names and the
    // configuration table already up to date.
    setAvailableDecks(deckNames);
    setIsLoadingDecks(false);
    reloadDeckConfigurations();
    setRefreshKey(QUuid::createUuid());
}

void SettingsViewModel::selectDeckForConfiguration(const QString& deckName)
{
    OnboardingState& tour = onboardingState();
    // The tour moves only if it is waiting at exactly this step; opening a deck at another time
    // leaves it alone. It moves before the editor opens, so listeners to the selection already see
    // the addPrompt step.
    if (tour.isInGuidedDeckConfig() && tour.currentDeckConfigStep() == DeckConfigStep::selectDeck) {
        tour.setHasSelectedDeck(true);
        tour.setCurrentDeckConfigStep(DeckConfigStep::addPrompt);
    }
    setSelectedDeckForConfig(deckName);
}

void SettingsViewModel::advanceTourStep(DeckConfigStep step)
{
    // After the click that asked for it has been handled; dies with the model.
    QTimer::singleShot(0, this, [this, step] { onboardingState().setCurrentDeckConfigStep(step); });
}

// MARK: deck configurations

void SettingsViewModel::reloadDeckConfigurations()
{
    const DeckConfigurationStore store = preferences().deckConfigurations();
    const auto cache = preferences().load<PreferencesManager::CacheData>(preferences().cacheFileURL());
    // The cache maps names to ids, but the stored configurations are keyed by id, so it is
    // inverted first. Without a cache the map stays empty and each configuration keeps its stored
    // name.
    QHash<qint64, QString> namesById;
    if (cache && cache->deckNameToIdCache) {
        for (auto it = cache->deckNameToIdCache->cbegin(); it != cache->deckNameToIdCache->cend(); ++it)
            namesById.insert(it.value(), it.key());
    }
    // Example: id 7 is stored with the name "Spanish" and the cache now maps "Languages::Spanish"
    // to 7. The copy gets the new name and is listed under it, while the store keeps the old one.
    DeckConfigurationTable table;
    for (auto it = store.configurationsById.cbegin(); it != store.configurationsById.cend(); ++it) {
        DeckConfiguration configuration = it.value();
        // A deck renamed in Anki keeps its configuration under the new name.
        if (namesById.contains(it.key()))
            configuration.deckName = namesById.value(it.key());
        table.insert(configuration.deckName, configuration);
    }
    if (store.legacyByName) {
        for (auto it = store.legacyByName->cbegin(); it != store.legacyByName->cend(); ++it) {
            // Entries found by id win; a legacy entry only fills a name that is still free, so old
            // data cannot replace a newer configuration.
            if (!table.contains(it.key()))
                table.insert(it.key(), it.value());
        }
    }
    setDeckConfigurations(table);
}

DeckConfiguration SettingsViewModel::configurationForEditor(const QString& deckName) const
{
    // A new configuration is only returned, not added to the table, so opening the editor and
    // closing it again leaves no entry behind.
    if (m_deckConfigurations.contains(deckName))
        return m_deckConfigurations.value(deckName);
    return DeckConfiguration(deckName);
}

QString SettingsViewModel::deckEditorIdentity(const QString& deckName) const
{
    // Three sample cards in "Spanish" give "Spanish-3", and a deck without an entry gives
    // "Spanish-0". Edits that leave the count alone, such as a changed prompt, keep the identity
    // and so do not rebuild the editor under the user.
    const auto it = m_deckConfigurations.constFind(deckName);
    const qsizetype count = it == m_deckConfigurations.cend() ? 0 : it->sampleCards.size();
    return deckName + QLatin1Char('-') + QString::number(count);
}

void SettingsViewModel::saveDeckConfiguration(const DeckConfiguration& configuration, const QString& deckName)
{
    // The table takes the edit before the file is written, so after a failed write the window
    // still shows the user's version until the table is next reloaded from the store.
    DeckConfigurationTable table = m_deckConfigurations;
    table.insert(deckName, configuration);
    setDeckConfigurations(table);
    if (!preferences().saveDeckConfiguration(configuration)) {
        // The editor stays open with the user's work; the line says why.
        const QString file = preferences().deckConfigurationsFileURL();
        // The toast appears on every failure and picks its wording from keepsChanges: true means
        // the write failed, false that the existing file could not be read.
        showSavedMessage(QStringLiteral("Error saving configuration for ") + deckName
                             + (preferences().keepsChanges(file) ? QStringLiteral(": the file could not be written")
                                                                 : QStringLiteral(": the file could not be read")),
                         true);
        // The lasting notice is added only when firstChangeNotKept gives a reason, so a failed
        // save can show the toast alone.
        if (const auto why = preferences().firstChangeNotKept(file))
            setNotice(*why == ChangeNotKept::unreadable ? deckConfigurationsNotKeptNotice
                                                        : deckConfigurationsNotSavedNotice);
        return;
    }
    // Reached only after a successful write, so the guided tour cannot complete on a configuration
    // that was not stored.
    setSelectedDeckForConfig(std::nullopt);
    showSavedMessage(QStringLiteral("Configuration saved for ") + deckName);
    if (onboardingState().isInGuidedDeckConfig())
        onboardingState().completeGuidedDeckConfig();
}

void SettingsViewModel::closeDeckEditor()
{
    setSelectedDeckForConfig(std::nullopt);
}

void SettingsViewModel::applyConfigurationChange(const DeckConfiguration& configuration, const QString& deckName)
{
    // Changes memory only; the file is written by saveDeckConfiguration, and a reload from the
    // store before that replaces this edit.
    DeckConfigurationTable table = m_deckConfigurations;
    table.insert(deckName, configuration);
    setDeckConfigurations(table);
    // The picker works on its own copy. If it is open for this deck, the copy must follow, or the
    // next picked examples would be merged into an outdated configuration and overwrite this
    // change.
    if (m_showingCardPicker && m_cardPickerDeckName == deckName)
        setCardPickerConfiguration(configuration);
}

void SettingsViewModel::openCardPicker(const DeckConfiguration& configuration, const QString& deckName)
{
    // Name and configuration are set before the flag, so a view that opens the picker on the
    // flag's signal finds both ready.
    setCardPickerDeckName(deckName);
    setCardPickerConfiguration(configuration);
    setShowingCardPicker(true);
}

// A card without a note id counts as entered by hand. With note ids 11, none and none, the result
// is 2.
int SettingsViewModel::manualSampleCardCount(const DeckConfiguration& configuration)
{
    int count = 0;
    for (const SampleCard& card : configuration.sampleCards) {
        if (!card.noteId)
            ++count;
    }
    return count;
}

void SettingsViewModel::applyPickedExamples(const QList<qint64>& noteIds, const QList<SampleCard>& cards)
{
    // Without a configuration handed over by openCardPicker there is nothing to merge into, so the
    // call is ignored.
    if (!m_cardPickerConfiguration)
        return;
    // A ticked note the picker has not loaded keeps the card it already had.
    const DeckConfiguration configuration =
        DeckConfigDetailViewModel::withPickedExamples(*m_cardPickerConfiguration, noteIds, cards);
    // The picker's copy and the table get the same result, so repeated picks build on each other
    // and the editor's deck entry stays in step.
    setCardPickerConfiguration(configuration);
    DeckConfigurationTable table = m_deckConfigurations;
    table.insert(m_cardPickerDeckName, configuration);
    setDeckConfigurations(table);
}

void SettingsViewModel::savePickedExamples(const QList<qint64>& noteIds, const QList<SampleCard>& cards)
{
    // The picks go into the table in memory and the picker closes; the configuration file is not
    // written here.
    applyPickedExamples(noteIds, cards);
    setShowingCardPicker(false);
}

void SettingsViewModel::closeCardPicker()
{
    // Only the flag changes. Examples already applied stay in the table, and the picker's deck
    // name and configuration keep their last values until the next openCardPicker.
    setShowingCardPicker(false);
}

bool SettingsViewModel::tourOverlayAllowed() const
{
    return m_selectedDeckForConfig.has_value() && !m_showingCardPicker;
}

// MARK: links, connect to Anki, about

void SettingsViewModel::openWebAddress(const QString& address) const
{
    // Strict parsing rejects malformed text instead of repairing it. An address such as
    // "example.com" still parses, as a relative URL, so the scheme is checked separately.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    m_urlOpener.open(url);
}

void SettingsViewModel::openFeedbackBoard() const
{
    openWebAddress(weblinks::feedbackBoard);
}

void SettingsViewModel::openProductWebsite() const
{
    openWebAddress(weblinks::productWebsite);
}

void SettingsViewModel::copyAnkiConnectCode()
{
    m_pasteboard.setString(weblinks::ankiConnectAddonCode);
    showSavedMessage(QStringLiteral("AnkiConnect code copied"));
}

QString SettingsViewModel::appVersionText(const std::optional<QString>& version, const std::optional<QString>& build)
{
    // Version "2.1" with build "45" gives "2.1 (45)". If only the build is missing, the known
    // version is dropped as well and the fallback is shown.
    if (!version || version->isEmpty() || !build || build->isEmpty())
        return QStringLiteral("1.0");
    return *version + QStringLiteral(" (") + *build + QLatin1Char(')');
}

QString SettingsViewModel::appVersionText() const
{
    return appVersionText(BuildConfig::version(), BuildConfig::buildNumber());
}

// MARK: account

void SettingsViewModel::submitAccountForm()
{
    m_accountForm->submit();
}

void SettingsViewModel::submitOnReturn()
{
    m_accountForm->submitOnReturn();
}

QCoro::Task<void> SettingsViewModel::performAuthentication()
{
    // Not a coroutine itself: it hands on the form's task, so no frame here keeps a pointer to
    // this model while the request runs.
    return m_accountForm->performAuthentication();
}

void SettingsViewModel::toggleAuthMode()
{
    m_accountForm->toggleMode();
}

void SettingsViewModel::showPasswordReset()
{
    setShowingResetPassword(true);
}

void SettingsViewModel::signOutButtonAction()
{
    startDetached(performSignOut(), QStringLiteral("Sign out"));
}

QCoro::Task<void> SettingsViewModel::performSignOut()
{
    QPointer<SettingsViewModel> self(this);
    // The service is watched separately from the model, as either can go away while the sign-out
    // is under way.
    QPointer<SupabaseService> service = m_account;
    if (!service)
        co_return;
    // The outcome is collected first and shown after the try block, so one check of self covers
    // both success and failure.
    QString message;
    bool failed = false;
    try {
        co_await service->signOut();
        message = QStringLiteral("Signed out successfully");
    } catch (const std::exception& error) {
        message = QStringLiteral("Error signing out: ") + describeError(error);
        failed = true;
    }
    if (!self)
        co_return;
    // The toast does not wait for the session store, so the user sees the result at once. After a
    // failed sign-out there is no removal to follow up, and the notices stay as they are.
    self->showSavedMessage(message, failed);
    if (failed || !service)
        co_return;
    // Whether the removal was kept is known once the store has settled.
    co_await service->sessionStored();
    if (!self || !service)
        co_return;
    // If the service reports neither case, the standing notices are left alone. When the change
    // was kept, both variants go, because an earlier one may still be waiting behind the notice
    // shown.
    if (service->firstSessionChangeNotKept())
        self->setNotice(AccountFormViewModel::sessionNotKeptNotice(false));
    else if (service->lastSessionChangeKept())
        self->withdrawNotice({AccountFormViewModel::sessionNotKeptNotice(true),
                              AccountFormViewModel::sessionNotKeptNotice(false)});
}

void SettingsViewModel::windowMoveStored()
{
    // Call this after the move has been handed to the store, since it reads the result recorded
    // for the window state file. Without a reason to report, no notice is changed.
    if (const auto why = preferences().firstChangeNotKept(preferences().windowStateFileURL()))
        setNotice(*why == ChangeNotKept::unreadable ? windowPlaceNotKeptNotice : windowPlaceNotSavedNotice);
}

QCoro::Task<void> SettingsViewModel::refreshAccount()
{
    // Nothing of the model is used after the wait, so unlike performSignOut this needs no guard on
    // the model itself.
    QPointer<SupabaseService> service = m_account;
    if (service)
        co_await service->loadUserProfile();
}

void SettingsViewModel::setNotice(const QString& value)
{
    // m_notices holds all notices that still apply, m_notice only the one on display, so each
    // change to the first is followed by an update of the second. An empty value clears them all,
    // whereas dismissNotice removes just the one shown.
    if (value.isEmpty())
        m_notices.clear();
    else
        m_notices.tell(value);
    assignAndNotify(this, m_notice, m_notices.shown(), &SettingsViewModel::noticeChanged);
}

void SettingsViewModel::dismissNotice()
{
    m_notices.dismissShown();
    assignAndNotify(this, m_notice, m_notices.shown(), &SettingsViewModel::noticeChanged);
}

void SettingsViewModel::withdrawNotice(const QStringList& notices)
{
    m_notices.withdraw(notices);
    // Withdrawals also run when no such notice was standing, or when it was hidden behind another.
    // The comparison keeps the band from being notified when its text stays the same.
    if (m_notices.shown() != m_notice)
        assignAndNotify(this, m_notice, m_notices.shown(), &SettingsViewModel::noticeChanged);
}

void SettingsViewModel::showSavedMessage(const QString& message, bool isError)
{
    // The error flag has no signal of its own, so it must be set before the two setters whose
    // signals make views read it. The text then changes before the toast is shown, so a toast that
    // opens does not carry the previous message.
    m_savedMessageIsError = isError;
    setSavedMessage(message);
    setShowingSaved(true);
    // Each message hides the toast once; the timer dies with the model.
    QTimer::singleShot(m_savedMessageDelayMs, this, [this] { setShowingSaved(false); });
}

} // namespace cardora
