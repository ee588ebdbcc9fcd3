// Renders the windows built so far, in sample states, into PNG files.
#include "account/PasswordResetSheet.h"
#include "account/SupabaseService.h"
#include "anki/AnkiConnectInstructionsView.h"
#include "anki/AnkiConnectService.h"
#include "anki/QuizletImportView.h"
#include "platform/BackendClient.h"
#include "platform/QtPasteboard.h"
#include "platform/QtUrlOpener.h"
#include "platform/SecretStore.h"
#include "model/PreferencesManager.h"
#include "onboarding/AccountFormViewModel.h"
#include "onboarding/OnboardingState.h"
#include "platform/UserDefaults.h"
#include "deck_config/DeckConfigDetailView.h"
#include "deck_config/PickExampleCardsModal.h"
#include "settings/SettingsEmbeddedViews.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"
#include "controls/Animations.h"
#include "controls/PrimaryButton.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "controls/Layout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace cardora;

// Each of these functions returns an int that main adds to its failure count, so a new one has to
// return zero when all went well.
int overlayScreens(const QString& folder);
int deckConfigScreens(const QString& folder, SupabaseService& account); // DeckConfigScreens.cpp
int onboardingStepScreens(const QString& folder); // OnboardingStepScreens.cpp
int onboardingScreens(const QString& folder);                            // OnboardingScreens.cpp
int languageScreens(const QString& folder);                               // LanguageScreens.cpp

namespace {

// main sets this before the first picture is taken, and save() builds every path from it.
QString g_folder;
// Counts pictures that could not be written and sample data that did not load. A failure does not
// stop the run; main turns a count above zero into exit code 1.
int g_failures = 0;

// Brings a widget to its final look before it is grabbed. Handling one event can post others, such
// as a repaint after a layout change, so the queue is run several times. The number of rounds is
// fixed, so a widget that keeps posting events cannot hold up the run.
void settle(QWidget* widget)
{
    widget->ensurePolished();
    // A widget without a layout is allowed here; it only gets polished and its events run.
    if (widget->layout())
        widget->layout()->activate();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Takes the name without an extension and writes <name>.png into g_folder. Written paths go to
// stdout and failures to stderr, so the list of files can be piped on its own.
void save(QWidget* widget, const QString& name)
{
    // The widget is settled here too, even after shoot() has done so, because a setup may have
    // changed texts, pages or layers since.
    settle(widget);
    const QString file = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(file)) {
        QTextStream(stderr) << "could not write " << file << '\n';
        ++g_failures;
        return;
    }
    QTextStream(stdout) << file << '\n';
}

// Shows a page in a window of the given size, lets a setup run on it and saves it.
template <typename Page>
void shoot(const QString& name, QSize size, std::function<Page*()> make, std::function<void(Page*)> setup = {})
{
    // The window lives on the stack and becomes the page's parent through the layout. Page,
    // children and whatever is parented to them are therefore gone when this function returns, and
    // make must hand over a page created with new that nobody else deletes.
    QWidget window;
    window.setAutoFillBackground(true);
    auto* column = layout::column(&window, 0);
    Page* page = make();
    column->addWidget(page);
    // The size is set before the window is shown, so the first layout already happens at the size
    // of the picture.
    window.resize(size);
    window.show();
    // The page is laid out and shown before setup runs, so setup works on a live page and can look
    // up child widgets or click them.
    settle(&window);
    if (setup)
        setup(page);
    save(&window, name);
}

// Draws every known symbol in two colours, followed by its name and the source it comes from,
// which makes a missing or wrongly tinted symbol easy to spot.
void symbolSheet()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const QStringList names = Symbols::names();
    // Half the count, rounded up, so that an odd symbol lands in the left block: 7 names give (7 +
    // 1) / 2 = 4 rows, with 4 on the left and 3 on the right. With no names this is 0, but the
    // loop that divides by it then never runs.
    const int rows = (int(names.size()) + 1) / 2;
    for (int i = 0; i < names.size(); ++i) {
        // Fills the left block downwards, then the right one. A block is four grid columns wide,
        // so with 4 rows the name at index 5 goes to row 5 % 4 = 1 and column (5 / 4) * 4 = 4.
        const int r = i % rows;
        const int c = (i / rows) * 4;
        grid->addWidget(new SymbolLabel(names.at(i), 24, Theme::label()), r, c);
        grid->addWidget(new SymbolLabel(names.at(i), 24, Theme::blue()), r, c + 1);
        grid->addWidget(layout::text(names.at(i), Theme::font(TextStyle::callout), Theme::label()), r, c + 2);
        grid->addWidget(layout::text(Symbols::source(names.at(i)), Theme::font(TextStyle::caption), Theme::secondaryLabel()),
                        r, c + 3);
    }
    sheet.show();
    save(&sheet, QStringLiteral("symbols"));
}

// Shows the button in both of its forms side by side, the second made with the extra flag set.
void buttonSheet()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* row = layout::row(&sheet, 16, QMargins(24, 24, 24, 24));
    row->addWidget(new PrimaryButton(QStringLiteral("Continue")));
    row->addWidget(new PrimaryButton(QStringLiteral("Skip for Now"), true));
    sheet.show();
    save(&sheet, QStringLiteral("primary-buttons"));
}

// Runs the event loop until ready() holds or the time is up.
bool waitFor(const std::function<bool()>& ready, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    // Each pass handles events for at most 20 ms, so the clock and the condition are looked at
    // often. With a limit of 0 no events are handled at all and the current state decides.
    while (!ready() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true during the last pass counts as
    // met even though the time is up.
    return ready();
}

// Used by both the preview backend and the signed-in store, so the profile that is served belongs
// to the user in the stored session. Change the id or the e-mail here, not in one of the two
// classes.
const QString kPreviewUserId = QStringLiteral("6F1C2A64-3B1E-4C57-9E0D-2B7C1E0A9F11");
const QString kPreviewEmail = QStringLiteral("ada@example.com");

// A backend that knows one profile, so the signed-in pane shows its e-mail.
class PreviewBackend {
public:
    // The server answers from the event loop of this same thread. A caller that waits for a reply
    // must keep that loop running, as waitFor() does; a blocking wait would never see an answer.
    PreviewBackend()
    {
        // The same single object is returned whatever query the request carries, so filters in the
        // address have no effect.
        m_server.route(QStringLiteral("/rest/v1/profiles"), [] {
            return QHttpServerResponse(QJsonObject{
                {QStringLiteral("id"), kPreviewUserId},
                {QStringLiteral("email"), kPreviewEmail},
                {QStringLiteral("created_at"), QStringLiteral("2024-01-01T00:00:00Z")},
                {QStringLiteral("updated_at"), QStringLiteral("2024-01-01T00:00:00Z")},
            });
        });
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The port
        // actually taken is kept for url().
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    // Uses the loopback address the server listens on and the port found in the constructor, so it
    // is different from run to run.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

// A secret store holding a session that has not expired, so the account
// service starts signed in.
class SignedInStore : public SecretStore {
public:
    // Ignores the key and builds a new session on each call. The expiry is counted from the moment
    // of the read, so the session is a full day from expiring however late it is asked for.
    QCoro::Task<std::optional<QByteArray>> read(QString) override
    {
        BackendSession session;
        session.accessToken = QStringLiteral("preview-access-token");
        session.refreshToken = QStringLiteral("preview-refresh-token");
        session.tokenType = QStringLiteral("bearer");
        // In seconds: 24 * 60 * 60 = 86400, the same day that expiresAt adds below. Keep the two
        // in step.
        session.expiresIn = 86400;
        session.expiresAt = QDateTime::currentDateTimeUtc().addDays(1);
        // The result of fromJson is dereferenced at once, so this object must keep the fields that
        // a user needs to parse.
        session.user = *BackendUser::fromJson(QJsonObject{
            {QStringLiteral("id"), kPreviewUserId},
            {QStringLiteral("email"), kPreviewEmail},
        });
        // The session goes out as JSON bytes made by its own toJson, so a change to its fields
        // needs no second format here.
        co_return QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact);
    }
    // Writes and removals are dropped. Nothing reaches the real secret store of the machine, and a
    // later read gives the session again even after a removal.
    void write(const QString&, const QByteArray&) override {}
    void remove(const QString&) override {}
};

// Answers each read with no value, which makes an account service start signed out; like the store
// above, it keeps nothing it is given.
class EmptyStore : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString) override { co_return std::nullopt; }
    void write(const QString&, const QByteArray&) override {}
    void remove(const QString&) override {}
};

const QSize kDetail(900, 800);

// The stores the app's owner would make, made in main.
PreferencesManager* g_preferences = nullptr;
// Both pointers are dereferenced by settingsView() and by the deck editor factory, so main has to
// set them before the first settings page. All views share these two objects: what one picture
// changes in them is still there for the next.
OnboardingState* g_onboarding = nullptr;

// The deck editor and the example-card picker as the app embeds them; the
// onboarding pages are shot on their own.
SettingsEmbeddedViews embeddedViews(AnkiConnectService& anki)
{
    SettingsEmbeddedViews views;
    // Captures nothing and reads the shared stores when it is called, which is when a deck is
    // opened, not when the views are set up.
    views.makeDeckEditor = [](const DeckEditorRequest& r) -> QWidget* {
        return new DeckConfigDetailView(r.deckName, r.configuration,
                                        {r.onSave, r.onCancel, r.onClose, r.onShowCardPicker, r.onConfigurationChange},
                                        *g_onboarding, *g_preferences, r.coordinateSpace);
    };
    // Holds the Anki service by reference, so the service must outlive each settings view that got
    // these factories.
    views.makeCardPicker = [&anki](const CardPickerRequest& r) -> QWidget* {
        return new PickExampleCardsModal(r.deckName, r.initiallySelectedIds, r.existingManualCardCount, {},
                                         {r.onSelectionChange, r.onSave, r.onClose}, anki);
    };
    // An empty function rather than an unset one, so it can be called; the shared onboarding state
    // stays as it is.
    views.resetOnboarding = [] {};
    return views;
}

// The clipboard and the address opener, made in main.
Pasteboard* g_pasteboard = nullptr;
UrlOpener* g_urlOpener = nullptr;

// A settings view on the category, with a view model of its own that goes
// with the view.
SettingsView* settingsView(SupabaseService& account, AnkiConnectService& anki,
                           SettingsCategory category = SettingsCategory::account)
{
    // Each view gets a new model, so form fields, messages and the chosen deck never leak from one
    // picture into the next. Only the services and the objects from main are shared.
    auto* model = new SettingsViewModel(account, anki, *g_preferences, *g_onboarding,
                                        *g_pasteboard, *g_urlOpener);
    // Chosen before the view is built, so the view opens on this page instead of switching to it
    // later.
    model->setSelectedCategory(category);
    auto* view = new SettingsView(*model, embeddedViews(anki), {});
    model->setParent(view); // deleted after the view's pages
    return view;
}

// The import page as the settings window shows it.
void quizletPages(SupabaseService& account, AnkiConnectService& anki)
{
    using Status = QuizletImportView::ImportStatus;
    // Three cards: "-*-" stands between the two sides of a card and "-+-" between cards, giving
    // dog/perro, cat/gato and bird/pájaro. The totals of 3 in the states below match this text.
    const QString sample = QStringLiteral("dog-*-perro-+-cat-*-gato-+-bird-*-pájaro");
    const auto makeSettings = [&account, &anki] {
        return settingsView(account, anki, SettingsCategory::quizletImport);
    };
    shoot<SettingsView>(QStringLiteral("quizlet-import"), kDetail, makeSettings);
    // The states are set by hand; no import runs, so success and failure look the same on a
    // machine with or without Anki.
    const QList<std::pair<QString, Status>> states{
        {QStringLiteral("quizlet-import-importing"), Status::importing()},
        {QStringLiteral("quizlet-import-success"), Status::success(3, 3)},
        {QStringLiteral("quizlet-import-partial"), Status::success(2, 3)},
        {QStringLiteral("quizlet-import-error"),
         Status::error(QStringLiteral("Failed to add cards to Anki. Is AnkiConnect running?"))},
    };
    for (const auto& [name, status] : states) {
        // The status is copied into the capture under its own name because a structured binding
        // could not be captured directly before C++20.
        shoot<SettingsView>(name, QSize(700, 1150), makeSettings, [sample, status = status](SettingsView* view) {
            // The cast relies on makeSettings having opened the view on the import category; with
            // another category it would give null.
            auto* page = qobject_cast<QuizletImportView*>(view->currentPage());
            page->setImportText(sample);
            page->setDeckName(QStringLiteral("Spanish::Animals"));
            page->selectCardType(QStringLiteral("Basic (and reversed)"));
            // Comes after the fields are filled in, so this status is what the picture shows
            // whatever the earlier setters did to it.
            page->setImportStatus(status);
        });
    }
}

// Takes the signed-out pictures with the caller's service, then builds a second, signed-in service
// for the rest, and ends with the reset sheet over a signed-out window.
void accountPages(SupabaseService& signedOut, AnkiConnectService& anki, const QString& dataFolder)
{
    const auto makeSignedOut = [&signedOut, &anki] { return settingsView(signedOut, anki); };
    shoot<SettingsView>(QStringLiteral("account-sign-in"), kDetail, makeSignedOut);
    shoot<SettingsView>(QStringLiteral("account-sign-up"), kDetail, makeSignedOut, [](SettingsView* view) {
        SettingsViewModel& model = view->viewModel();
        // A new model starts in sign-in mode, so a single toggle gives the sign-up form.
        model.toggleAuthMode();
        model.setEmail(QStringLiteral("ada@example.com"));
        model.setPassword(QStringLiteral("abc"));
        model.setConfirmPassword(QStringLiteral("abc"));
    });
    shoot<SettingsView>(QStringLiteral("account-signing-in"), kDetail, makeSignedOut, [](SettingsView* view) {
        SettingsViewModel& model = view->viewModel();
        model.setEmail(QStringLiteral("ada@example.com"));
        model.setPassword(QStringLiteral("secret-password"));
        // Set, not submitted: nothing answers, and the refusal would end the wait at once.
        model.setIsAuthLoading(true);
    });

    // Declared before the service that talks to it, so it is destroyed after that service.
    PreviewBackend backend;
    SupabaseService signedIn(backend.url(), QStringLiteral("preview"), std::make_shared<SignedInStore>(), dataFolder,
                             nullptr);
    // The wait also runs the event loop in which the local server answers. If the profile is not
    // there after 5 seconds, the failure is counted and the signed-in pages are still shot,
    // without the loaded profile.
    if (!waitFor([&signedIn] { return signedIn.userProfile().has_value(); })) {
        QTextStream(stderr) << "the preview profile did not load\n";
        ++g_failures;
    }
    const auto makeSignedIn = [&signedIn, &anki] { return settingsView(signedIn, anki); };
    // Only the message is set. Nobody is signed out, so the same service can serve the pictures
    // that follow.
    shoot<SettingsView>(QStringLiteral("account-signed-in"), kDetail, makeSignedIn, [](SettingsView* view) {
        view->viewModel().showSavedMessage(QStringLiteral("Signed out successfully"));
    });
    shoot<SettingsView>(QStringLiteral("account-signed-in-error"), kDetail, makeSignedIn, [](SettingsView* view) {
        view->viewModel().showSavedMessage(QStringLiteral("Error signing out: Network error: offline"));
    });
    // A sign-in whose session file could not be read: it holds for this run.
    shoot<SettingsView>(QStringLiteral("account-signed-in-this-run-only"), kDetail, makeSignedIn,
                        [](SettingsView* view) {
                            view->viewModel().setNotice(AccountFormViewModel::sessionNotKeptNotice(true));
                        });

    // Model and view are on the stack here instead of coming from settingsView(), because two
    // pictures are taken of one window. The model is declared first, so the view that refers to it
    // is destroyed first.
    SettingsViewModel model(signedOut, anki, *g_preferences, *g_onboarding, *g_pasteboard,
                            *g_urlOpener);
    SettingsView host(model, embeddedViews(anki), {});
    host.resize(kDetail);
    host.show();
    model.setResetEmail(QStringLiteral("ada@example.com"));
    model.setResetMessage(QStringLiteral("Reset link sent! Check your email."));
    model.showPasswordReset();
    // The sheet itself is grabbed, not the window behind it. If no sheet is open, no picture is
    // written.
    if (PasswordResetSheet* sheet = host.passwordResetSheet())
        save(sheet, QStringLiteral("password-reset-sheet"));
    // The sheet is closed and the old message cleared before it is opened again, since the same
    // model would otherwise carry the "link sent" text into the second picture.
    model.setShowingResetPassword(false);
    model.setResetMessage(QString());
    model.setResetEmail(QStringLiteral("ada"));
    model.showPasswordReset();
    if (PasswordResetSheet* sheet = host.passwordResetSheet())
        save(sheet, QStringLiteral("password-reset-sheet-empty"));
}

// ---- settings window: every page and layer

const QSize kSettingsWindow(900, 800);

// "::" separates the levels of a deck name. Biology and Biology::Genetics are not decks in this
// list, only parts of longer names, yet the deck page is expected to offer a group to expand for
// each.
const QStringList kSampleDecks{
    QStringLiteral("Default"),          QStringLiteral("Spanish::Vocabulary"), QStringLiteral("Spanish::Grammar"),
    QStringLiteral("Biology::Cells"),   QStringLiteral("Biology::Genetics::Basics"), QStringLiteral("History"),
};

// Configures three of the six decks: one with a long prompt and three cards, one with a prompt
// only and one with a single card. The other three stay unconfigured, so one list shows all these
// cases. The card ids are new on each call, so do not compare them between pictures.
void withSampleDecks(SettingsViewModel& model)
{
    DeckConfigurationTable table;
    DeckConfiguration spanish(QStringLiteral("Spanish::Vocabulary"));
    spanish.prompt = QStringLiteral(
        "Make short vocabulary cards: the Spanish word on the front, the English meaning and one example sentence "
        "on the back.\nKeep the example under ten words.\nMark the gender of nouns.");
    spanish.sampleCards = {SampleCard{QUuid::createUuid(), QStringLiteral("el perro"), QStringLiteral("the dog"), {}},
                           SampleCard{QUuid::createUuid(), QStringLiteral("la casa"), QStringLiteral("the house"), {}},
                           SampleCard{QUuid::createUuid(), QStringLiteral("el libro"), QStringLiteral("the book"), {}}};
    // The table is keyed by the deck's own name, which must match an entry in kSampleDecks for the
    // configuration to belong to a listed deck.
    table.insert(spanish.deckName, spanish);
    // A prompt that wraps onto exactly two lines in the 900-wide window.
    DeckConfiguration genetics(QStringLiteral("Biology::Genetics::Basics"));
    genetics.prompt = QStringLiteral(
        "Cards about inheritance, alleles and Punnett squares for an introductory course; keep every answer to "
        "one short sentence.");
    table.insert(genetics.deckName, genetics);
    DeckConfiguration history(QStringLiteral("History"));
    history.prompt = QStringLiteral("Ask for dates and causes.");
    history.sampleCards = {SampleCard{QUuid::createUuid(), QStringLiteral("1789?"), QStringLiteral("French Revolution"), {}}};
    table.insert(history.deckName, history);
    model.applyLoadedDecks(kSampleDecks);
    model.setDeckConfigurations(table);
}

void settingsWindowPages(SupabaseService& account, AnkiConnectService& anki)
{
    // These pages are shot as a new model leaves them. No decks have been applied to it, which is
    // why the deck page here is the empty one.
    const QList<std::pair<QString, SettingsCategory>> pages{
        {QStringLiteral("settings-deck-configuration-empty"), SettingsCategory::deckConfiguration},
        {QStringLiteral("settings-card-types"), SettingsCategory::cardTypes},
        {QStringLiteral("settings-main-features"), SettingsCategory::mainFeatures},
        {QStringLiteral("settings-feedback"), SettingsCategory::feedback},
        {QStringLiteral("settings-connect-to-anki"), SettingsCategory::ankiConnect},
        {QStringLiteral("settings-about"), SettingsCategory::about},
    };
    for (const auto& [name, category] : pages) {
        shoot<SettingsView>(name, kSettingsWindow, [&account, &anki, category = category] {
            return settingsView(account, anki, category);
        });
    }
    const auto makeDecks = [&account, &anki] { return settingsView(account, anki, SettingsCategory::deckConfiguration); };
    shoot<SettingsView>(QStringLiteral("settings-deck-configuration"), kSettingsWindow, makeDecks, [](SettingsView* view) {
        withSampleDecks(view->viewModel());
        // The outer group is opened before the inner one, whose button is looked up only after
        // that click. A button that is not found is passed over, and the picture then shows the
        // list less expanded.
        if (auto* biology = view->findChild<QAbstractButton*>(QStringLiteral("deckConfigExpand:Biology")))
            biology->click();
        if (auto* genetics = view->findChild<QAbstractButton*>(QStringLiteral("deckConfigExpand:Biology::Genetics")))
            genetics->click();
    });
    shoot<SettingsView>(QStringLiteral("settings-deck-configuration-loading"), kSettingsWindow, makeDecks,
                        [](SettingsView* view) {
                            withSampleDecks(view->viewModel());
                            // Set after the decks are in place, so the picture shows loading over
                            // a filled list, not over an empty one.
                            view->viewModel().setIsLoadingDecks(true);
                        });
    shoot<SettingsView>(QStringLiteral("settings-anki-code-copied"), kSettingsWindow, [&account, &anki] {
        return settingsView(account, anki, SettingsCategory::ankiConnect);
    }, [](SettingsView* view) { view->viewModel().copyAnkiConnectCode(); });
    shoot<SettingsView>(QStringLiteral("settings-hints"), kSettingsWindow, makeDecks, [](SettingsView* view) {
        withSampleDecks(view->viewModel());
        view->viewModel().finishOnboarding();
    });
    shoot<SettingsView>(QStringLiteral("settings-onboarding-mode-sidebar"), kSettingsWindow, [&account, &anki] {
        auto* view = settingsView(account, anki, SettingsCategory::mainFeatures);
        view->viewModel().setIncludeOnboardingCategory(true);
        return view;
    });
    shoot<SettingsView>(QStringLiteral("settings-deck-editor-layer"), kSettingsWindow, makeDecks, [](SettingsView* view) {
        withSampleDecks(view->viewModel());
        view->viewModel().selectDeckForConfiguration(QStringLiteral("Spanish::Vocabulary"));
    });
    shoot<SettingsView>(QStringLiteral("settings-card-picker-layer"), kSettingsWindow, makeDecks, [](SettingsView* view) {
        SettingsViewModel& model = view->viewModel();
        withSampleDecks(model);
        model.selectDeckForConfiguration(QStringLiteral("Spanish::Vocabulary"));
        // The picker opens on top of the editor, so the deck is selected first; the configuration
        // handed over is the one the editor works with for that same deck.
        model.openCardPicker(model.configurationForEditor(QStringLiteral("Spanish::Vocabulary")),
                             QStringLiteral("Spanish::Vocabulary"));
    });
    shoot<SettingsView>(QStringLiteral("settings-save-failed"), kSettingsWindow, makeDecks, [](SettingsView* view) {
        SettingsViewModel& model = view->viewModel();
        withSampleDecks(model);
        // Nothing is saved in this picture. The editor is opened on a deck, and the message and
        // the notice a failed save would leave are then set by hand.
        model.selectDeckForConfiguration(QStringLiteral("History"));
        model.showSavedMessage(QStringLiteral("Error saving configuration for History: the file could not be written"),
                               true);
        model.setNotice(SettingsViewModel::deckConfigurationsNotSavedNotice);
    });
    // The same save when the configurations could not be read at start.
    shoot<SettingsView>(QStringLiteral("settings-not-saved"), kSettingsWindow, makeDecks, [](SettingsView* view) {
        SettingsViewModel& model = view->viewModel();
        withSampleDecks(model);
        model.selectDeckForConfiguration(QStringLiteral("History"));
        model.showSavedMessage(QStringLiteral("Error saving configuration for History: the file could not be read"),
                               true);
        model.setNotice(SettingsViewModel::deckConfigurationsNotKeptNotice);
    });

    // The guided deck configuration: one overlay per step, over the editor,
    // with the frames an editor would report (and once without any).
    OnboardingState& tour = *g_onboarding;
    // Positions for the 900-wide window: the sections run from x = 170 to 170 + 560 = 730, which
    // centres them, and the save button ends at 560 + 170 = 730 as well. A different window size
    // needs other numbers.
    const QMap<QString, QRectF> frames{
        {QStringLiteral("prompt-section-global"), QRectF(170, 150, 560, 140)},
        {QStringLiteral("language-section-global"), QRectF(170, 320, 560, 70)},
        {QStringLiteral("auto-include-section-global"), QRectF(170, 420, 560, 60)},
        {QStringLiteral("sample-cards-section-global"), QRectF(170, 560, 560, 120)},
        {QStringLiteral("save-button-global"), QRectF(560, 700, 170, 36)},
    };
    const QList<std::pair<QString, DeckConfigStep>> steps{
        {QStringLiteral("settings-tour-add-prompt"), DeckConfigStep::addPrompt},
        {QStringLiteral("settings-tour-select-language"), DeckConfigStep::selectLanguage},
        {QStringLiteral("settings-tour-auto-include"), DeckConfigStep::explainAutoInclude},
        {QStringLiteral("settings-tour-sample-cards"), DeckConfigStep::createSampleCard},
        {QStringLiteral("settings-tour-save-config"), DeckConfigStep::saveConfig},
    };
    // The view's model was built on the same onboarding object that tour refers to, so starting
    // the guide here reaches the view already on screen.
    shoot<SettingsView>(QStringLiteral("settings-tour-select-deck"), kSettingsWindow, makeDecks, [&tour](SettingsView* view) {
        withSampleDecks(view->viewModel());
        tour.startGuidedDeckConfig();
    });
    // The deck list narrower than the bubble: the bubble still shows whole.
    shoot<SettingsView>(QStringLiteral("settings-tour-select-deck-narrow"), QSize(720, 600), makeDecks,
                        [&tour](SettingsView* view) {
                            withSampleDecks(view->viewModel());
                            tour.startGuidedDeckConfig();
                        });
    // The guide started for the two pictures above lives in the shared state, not in their views,
    // so it has to be ended before the steps begin.
    tour.reset();
    // Two passes over the five steps give ten pictures; those of the second pass end in
    // "-no-target".
    for (const bool withFrames : {true, false}) {
        for (const auto& [name, step] : steps) {
            shoot<SettingsView>(name + (withFrames ? QString() : QStringLiteral("-no-target")), kSettingsWindow,
                                makeDecks, [&tour, &frames, withFrames, step = step](SettingsView* view) {
                                    withSampleDecks(view->viewModel());
                                    tour.startGuidedDeckConfig();
                                    // The empty map is passed on purpose in the second pass: the
                                    // shared state would otherwise still hold the frames of the
                                    // first.
                                    tour.setComponentFrames(withFrames ? frames : QMap<QString, QRectF>());
                                    view->viewModel().selectDeckForConfiguration(QStringLiteral("Spanish::Vocabulary"));
                                    // Set last, because starting the guide and selecting a deck
                                    // can themselves move the step; the picture has to show this
                                    // one.
                                    tour.setCurrentDeckConfigStep(step);
                                    // The condition never holds, so this simply runs the event
                                    // loop for 120 ms; the result does not matter.
                                    waitFor([view] { return false; }, 120); // the card's reveal
                                });
        }
    }
    // Leaves the shared state without a running guide or frames, so nothing of it shows in
    // whatever uses that state next.
    tour.reset();
    tour.setComponentFrames({});
}

} // namespace

int main(int argc, char* argv[])
{
    // Must exist before any widget is made. It also takes the options Qt knows, such as "-platform
    // offscreen", out of argc and argv, so the check below counts only what is left: that call
    // plus a folder still gives 2.
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: cardora-screenshots <folder>\n";
        // Wrong usage has its own exit code, apart from the 1 for failed pictures.
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // Makes missing parent folders too and accepts a folder that exists. If it cannot be made,
    // that shows up as failed saves.
    QDir().mkpath(g_folder);
    // Switched on before the first widget is built, so the pictures catch end states and not a
    // moment in the middle of an animation.
    Animations::setInstant(true);
    // These live until main returns and so outlast each view that is given a reference to them;
    // the pointers must be set before the first page that uses them.
    QtPasteboard pasteboard;
    QtUrlOpener urlOpener;
    g_pasteboard = &pasteboard;
    g_urlOpener = &urlOpener;

    symbolSheet();
    buttonSheet();
    shoot<AnkiConnectInstructionsView>(QStringLiteral("anki-connect-help"), QSize(550, 700),
                                       [] { return new AnkiConnectInstructionsView(*g_pasteboard, *g_urlOpener); });
    // Preferences and account data go into a throwaway folder, so the user's own settings are
    // neither read nor changed. It is declared before the objects that use it, so the folder is
    // removed only after they are gone.
    QTemporaryDir data;
    UserDefaults defaults(data.filePath(QStringLiteral("defaults.ini")));
    PreferencesManager preferences(data.filePath(QStringLiteral("preferences")), defaults);
    OnboardingState onboarding;
    // Has to happen before quizletPages(), which builds the first settings view.
    g_preferences = &preferences;
    g_onboarding = &onboarding;
    // Nothing answers here: the signed-out pages never reach the backend.
    SupabaseService signedOut(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("preview"),
                              std::make_shared<EmptyStore>(), data.path(), nullptr);
    // Nothing answers here either: the import page is only shown, never run.
    AnkiConnectService anki(QUrl(QStringLiteral("http://127.0.0.1:9")));
    quizletPages(signedOut, anki);
    accountPages(signedOut, anki, data.path());
    settingsWindowPages(signedOut, anki);
    g_failures += overlayScreens(g_folder);
    g_failures += deckConfigScreens(g_folder, signedOut);
    g_failures += onboardingStepScreens(g_folder);
    g_failures += onboardingScreens(g_folder);
    g_failures += languageScreens(g_folder);
    // The count is not returned itself: many systems keep only the low 8 bits of an exit code, so
    // 256 failures would read as 0.
    return g_failures == 0 ? 0 : 1;
}
