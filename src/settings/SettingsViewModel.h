#pragma once

#include "base/LinuxTexts.h"
#include "base/PendingNotices.h"
#include "model/DeckConfiguration.h"
#include "onboarding/AccountFormViewModel.h"
#include "onboarding/DeckConfigStep.h"
#include "settings/SettingsCategory.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <initializer_list>
#include <optional>

namespace cardora {

class AnkiConnectService;
class OnboardingState;
class Pasteboard;
class PreferencesManager;
class SupabaseService;
class UrlOpener;

// Deck configurations by full deck name, as the settings window lists them.
using DeckConfigurationTable = QMap<QString, DeckConfiguration>;

// The state of the settings window that outlives its pages: the selected
// category and the onboarding flags, the deck list and the configurations
// with the editor and picker hand-offs, the account form, the password-reset
// sheet's address and success line, and the saved-message toast, with the
// operations that write them. No widgets: the settings view and its pages
// bind to it; the window controller switches pages and modes through it.
//
// Every stored field notifies on every assignment, equal or not. The account
// service's state is passed through read-only (isAuthenticated,
// profileEmail). A service that has gone away reads as signed out, and the
// operations that need it do nothing.
class SettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(cardora::SettingsCategory selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(bool includeOnboardingCategory READ includeOnboardingCategory WRITE setIncludeOnboardingCategory NOTIFY
                   includeOnboardingCategoryChanged)
    Q_PROPERTY(bool showOnboardingHints READ showOnboardingHints WRITE setShowOnboardingHints NOTIFY
                   showOnboardingHintsChanged)
    Q_PROPERTY(QStringList availableDecks READ availableDecks WRITE setAvailableDecks NOTIFY availableDecksChanged)
    Q_PROPERTY(bool isLoadingDecks READ isLoadingDecks WRITE setIsLoadingDecks NOTIFY isLoadingDecksChanged)
    Q_PROPERTY(cardora::DeckConfigurationTable deckConfigurations READ deckConfigurations WRITE setDeckConfigurations
                   NOTIFY deckConfigurationsChanged)
    Q_PROPERTY(QUuid refreshKey READ refreshKey WRITE setRefreshKey NOTIFY refreshKeyChanged)
    Q_PROPERTY(std::optional<QString> selectedDeckForConfig READ selectedDeckForConfig WRITE setSelectedDeckForConfig
                   NOTIFY selectedDeckForConfigChanged)
    Q_PROPERTY(bool showingCardPicker READ showingCardPicker WRITE setShowingCardPicker NOTIFY showingCardPickerChanged)
    Q_PROPERTY(QString cardPickerDeckName READ cardPickerDeckName WRITE setCardPickerDeckName NOTIFY
                   cardPickerDeckNameChanged)
    Q_PROPERTY(std::optional<cardora::DeckConfiguration> cardPickerConfiguration READ cardPickerConfiguration WRITE
                   setCardPickerConfiguration NOTIFY cardPickerConfigurationChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(bool isSignUp READ isSignUp WRITE setIsSignUp NOTIFY isSignUpChanged)
    Q_PROPERTY(bool isAuthLoading READ isAuthLoading WRITE setIsAuthLoading NOTIFY isAuthLoadingChanged)
    Q_PROPERTY(QString authErrorMessage READ authErrorMessage WRITE setAuthErrorMessage NOTIFY authErrorMessageChanged)
    Q_PROPERTY(bool showingResetPassword READ showingResetPassword WRITE setShowingResetPassword NOTIFY
                   showingResetPasswordChanged)
    Q_PROPERTY(QString resetEmail READ resetEmail WRITE setResetEmail NOTIFY resetEmailChanged)
    Q_PROPERTY(QString resetMessage READ resetMessage WRITE setResetMessage NOTIFY resetMessageChanged)
    Q_PROPERTY(bool showingSaved READ showingSaved WRITE setShowingSaved NOTIFY showingSavedChanged)
    Q_PROPERTY(QString savedMessage READ savedMessage WRITE setSavedMessage NOTIFY savedMessageChanged)
    // A line that stays until dismissed: a change the user made here that is
    // not saved this run, and why. Empty when there is none. Of several
    // changes not kept, the one told last shows; once it is kept or
    // dismissed, the one before it that still is not shows again.
    Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)
    // Derived from the form's fields; notified whenever one of them is assigned.
    Q_PROPERTY(bool isFormValid READ isFormValid NOTIFY isFormValidChanged)
    Q_PROPERTY(bool isPasswordTooShort READ isPasswordTooShort NOTIFY isPasswordTooShortChanged)
    // The account service's state.
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(QString profileEmail READ profileEmail NOTIFY profileEmailChanged)

public:
    static constexpr int minimumPasswordLength = AccountFormViewModel::minimumPasswordLength;
    static constexpr int savedMessageMs = 3000;

    // Both services must outlive the pages that use them; the account service
    // may go away first (it is watched). The settings store, the tour state,
    // the clipboard and the address opener must outlive the model.
    SettingsViewModel(SupabaseService& account, AnkiConnectService& anki, PreferencesManager& preferences,
                      OnboardingState& onboardingState, Pasteboard& pasteboard, UrlOpener& urlOpener,
                      QObject* parent = nullptr);
    ~SettingsViewModel() override;

    // The account service, or null once it has gone away.
    SupabaseService* supabaseService() const;
    // Anki for the deck list and the import page.
    AnkiConnectService& ankiConnectService() const { return m_anki; }
    PreferencesManager& preferences() const { return m_preferences; }
    OnboardingState& onboardingState() const { return m_onboardingState; }

    SettingsCategory selectedCategory() const { return m_selectedCategory; }
    bool includeOnboardingCategory() const { return m_includeOnboardingCategory; }
    bool showOnboardingHints() const { return m_showOnboardingHints; }
    QStringList availableDecks() const { return m_availableDecks; }
    bool isLoadingDecks() const { return m_isLoadingDecks; }
    DeckConfigurationTable deckConfigurations() const { return m_deckConfigurations; }
    QUuid refreshKey() const { return m_refreshKey; }
    // The deck whose configuration editor is open; none while it is closed.
    std::optional<QString> selectedDeckForConfig() const { return m_selectedDeckForConfig; }
    bool showingCardPicker() const { return m_showingCardPicker; }
    QString cardPickerDeckName() const { return m_cardPickerDeckName; }
    std::optional<DeckConfiguration> cardPickerConfiguration() const { return m_cardPickerConfiguration; }
    // The sign-in form; the properties below pass its state through.
    AccountFormViewModel& accountForm() const { return *m_accountForm; }
    QString email() const { return m_accountForm->email(); }
    QString password() const { return m_accountForm->password(); }
    QString confirmPassword() const { return m_accountForm->confirmPassword(); }
    bool isSignUp() const { return m_accountForm->isSignUp(); }
    bool isAuthLoading() const { return m_accountForm->isAuthLoading(); }
    QString authErrorMessage() const { return m_accountForm->authErrorMessage(); }
    bool showingResetPassword() const { return m_showingResetPassword; }
    QString resetEmail() const { return m_resetEmail; }
    QString resetMessage() const { return m_resetMessage; }
    bool showingSaved() const { return m_showingSaved; }
    QString savedMessage() const { return m_savedMessage; }
    QString notice() const { return m_notice; }

    void setSelectedCategory(SettingsCategory value);
    void setIncludeOnboardingCategory(bool value);
    void setShowOnboardingHints(bool value);
    void setAvailableDecks(const QStringList& value);
    void setIsLoadingDecks(bool value);
    void setDeckConfigurations(const DeckConfigurationTable& value);
    void setRefreshKey(const QUuid& value);
    void setSelectedDeckForConfig(const std::optional<QString>& value);
    void setShowingCardPicker(bool value);
    void setCardPickerDeckName(const QString& value);
    void setCardPickerConfiguration(const std::optional<DeckConfiguration>& value);
    void setEmail(const QString& value);
    void setPassword(const QString& value);
    void setConfirmPassword(const QString& value);
    void setIsSignUp(bool value);
    void setIsAuthLoading(bool value);
    void setAuthErrorMessage(const QString& value);
    void setShowingResetPassword(bool value);
    void setResetEmail(const QString& value);
    void setResetMessage(const QString& value);
    void setShowingSaved(bool value);
    void setSavedMessage(const QString& value);
    // A notice told: it shows. Empty: no notice holds any more.
    void setNotice(const QString& value);

    // An e-mail with "@" and ".", a password of at least six characters and,
    // when signing up, the same password twice.
    bool isFormValid() const;
    // Signing up with a password typed but shorter than six characters.
    bool isPasswordTooShort() const;
    bool isAuthenticated() const;
    // The signed-in user's e-mail from the loaded profile; empty without one.
    QString profileEmail() const;

    // ---- pages and onboarding
    // The sidebar's rows: Onboarding first only while the onboarding mode is on.
    QList<SettingsCategory> sidebarCategories() const;
    // Leaves the onboarding page for the deck list (the flow was closed early).
    void exitOnboarding();
    // As exitOnboarding, then the hints over the window.
    void finishOnboarding();
    void dismissHints();

    // ---- deck list
    // Marks the list as loading and starts loadDecks.
    void startDeckLoading();
    // Asks Anki for the deck names and ids, updates the stored id cache, then
    // applies the names. Never fails: a failure only ends the loading. A load
    // overtaken by a newer one changes nothing.
    QCoro::Task<void> loadDecks();
    void applyLoadedDecks(const QStringList& deckNames);
    // Deck loads of every model still waiting for Anki (their models may be gone).
    static int runningDeckLoads();
    // "Configure" on a deck row: opens the editor, moving the guided tour on
    // when it waits for this choice.
    void selectDeckForConfiguration(const QString& deckName);
    // Changes the tour step on the next turn of the event loop.
    void advanceTourStep(DeckConfigStep step);

    // ---- deck configurations
    // Rebuilds the table from the stored configurations and the cached deck
    // ids (configurations follow renamed decks); writes nothing.
    void reloadDeckConfigurations();
    // What the editor starts from: the deck's entry, or a new configuration.
    DeckConfiguration configurationForEditor(const QString& deckName) const;
    // The editor's identity: rebuilt whenever its deck's number of sample cards changes.
    QString deckEditorIdentity(const QString& deckName) const;
    // Writes the configuration; closes the editor and reports success, or
    // keeps it open and shows an error line when the file was not written.
    void saveDeckConfiguration(const DeckConfiguration& configuration, const QString& deckName);
    void closeDeckEditor();
    void applyConfigurationChange(const DeckConfiguration& configuration, const QString& deckName);
    void openCardPicker(const DeckConfiguration& configuration, const QString& deckName);
    static int manualSampleCardCount(const DeckConfiguration& configuration);
    void applyPickedExamples(const QList<qint64>& noteIds, const QList<SampleCard>& cards);
    void savePickedExamples(const QList<qint64>& noteIds, const QList<SampleCard>& cards);
    void closeCardPicker();
    // Whether a tour overlay may stand over the window: the editor is open
    // and the picker is not.
    bool tourOverlayAllowed() const;

    // ---- links, connect to Anki, about
    // Opens the address in the default browser; nothing when it is no URL.
    void openWebAddress(const QString& address) const;
    void openFeedbackBoard() const;
    void openProductWebsite() const;
    // Puts the add-on code on the clipboard and says so.
    void copyAnkiConnectCode();
    // "<version> (<build>)", or "1.0" when either is unknown.
    static QString appVersionText(const std::optional<QString>& version, const std::optional<QString>& build);
    QString appVersionText() const;

    // ---- account operations
    void submitAccountForm();
    // Return in a field: like the submit button, but never while a request runs.
    void submitOnReturn();
    // Signs in or up with the form's values; the result goes to the form
    // unless a newer request has started or the model has gone.
    QCoro::Task<void> performAuthentication();
    void toggleAuthMode();
    void showPasswordReset();
    void signOutButtonAction();
    // Reports its outcome through the saved-message toast.
    QCoro::Task<void> performSignOut();
    // Reloads the signed-in user's profile; does nothing once the service is gone.
    QCoro::Task<void> refreshAccount();

    // ---- changes that are not saved
    // Each notice goes once its file is written again (the session's: once
    // a sign-in or sign-out is kept); a later failure is told again.
    // The window's place, once a move of the user's has been stored.
    void windowMoveStored();
    // Closes the notice shown; the one told before it, if it still holds, shows.
    void dismissNotice();
    // Those changes are kept now: their notices go, shown or not.
    void withdrawNotice(const QStringList& notices);
    static inline const QString& deckConfigurationsNotKeptNotice = texts::deckConfigurationsNotKeptNotice;
    static inline const QString& windowPlaceNotKeptNotice = texts::settingsWindowPlaceNotKeptNotice;
    static inline const QString& deckConfigurationsNotSavedNotice = texts::deckConfigurationsNotSavedNotice;
    static inline const QString& windowPlaceNotSavedNotice = texts::settingsWindowPlaceNotSavedNotice;

    // Shows the toast with the message, and hides it again 3.0 s later;
    // isError shows it as a failure (never judged from the text).
    void showSavedMessage(const QString& message, bool isError = false);
    bool savedMessageIsError() const { return m_savedMessageIsError; }
    // How long the toast stays (tests shorten it).
    void setSavedMessageDelay(int ms) { m_savedMessageDelayMs = ms; }

signals:
    void selectedCategoryChanged();
    void includeOnboardingCategoryChanged();
    void showOnboardingHintsChanged();
    void availableDecksChanged();
    void isLoadingDecksChanged();
    void deckConfigurationsChanged();
    void refreshKeyChanged();
    void selectedDeckForConfigChanged();
    void showingCardPickerChanged();
    void cardPickerDeckNameChanged();
    void cardPickerConfigurationChanged();
    void emailChanged();
    void passwordChanged();
    void confirmPasswordChanged();
    void isSignUpChanged();
    void isAuthLoadingChanged();
    void authErrorMessageChanged();
    void showingResetPasswordChanged();
    void resetEmailChanged();
    void resetMessageChanged();
    void showingSavedChanged();
    void savedMessageChanged();
    void noticeChanged();
    void isFormValidChanged();
    void isPasswordTooShortChanged();
    void isAuthenticatedChanged();
    void profileEmailChanged();

private:
    QPointer<SupabaseService> m_account;
    AnkiConnectService& m_anki;
    PreferencesManager& m_preferences;
    OnboardingState& m_onboardingState;
    Pasteboard& m_pasteboard;
    UrlOpener& m_urlOpener;

    SettingsCategory m_selectedCategory = SettingsCategory::deckConfiguration;
    bool m_includeOnboardingCategory = false;
    bool m_showOnboardingHints = false;
    QStringList m_availableDecks;
    bool m_isLoadingDecks = false;
    DeckConfigurationTable m_deckConfigurations;
    QUuid m_refreshKey = QUuid::createUuid();
    std::optional<QString> m_selectedDeckForConfig;
    bool m_showingCardPicker = false;
    QString m_cardPickerDeckName;
    std::optional<DeckConfiguration> m_cardPickerConfiguration;
    AccountFormViewModel* m_accountForm;
    bool m_showingResetPassword = false;
    QString m_resetEmail;
    QString m_resetMessage;
    bool m_showingSaved = false;
    QString m_savedMessage;
    bool m_savedMessageIsError = false;
    // The notice shown: the most recent of those that hold.
    QString m_notice;
    PendingNotices m_notices;

    // Identity of the latest deck load; older results are dropped.
    quint64 m_deckLoad = 0;
    int m_savedMessageDelayMs = savedMessageMs;
};

} // namespace cardora
