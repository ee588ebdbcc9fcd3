/*
 * Drives the account page of the onboarding through its widgets, against a rigged backend, and
 * checks the page, the view model, the log and the requests the server received. AccountFixture
 * starts the service on the rig, waits for the stored session and then builds the page on the view
 * model and that service. The page opens in sign-up mode, so a sign-in test calls toggleMode()
 * before it fills the form. A request ends later, through the event loop, so a test waits for the
 * page, the service or the view model to change before it checks the outcome.
 */
#include "AsyncWait.h"
#include "StepFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"
#include "account/AccountRig.h"

#include "controls/ChromelessButton.h"
#include "onboarding/AccountFormViewModel.h"
#include "onboarding/AccountStep.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// The order of the members matters. The service reference is bound from rig, so rig has to come
// first. Destruction runs the other way round: the page goes before the service and the view model
// it was built on.
struct AccountFixture {
    AccountRig rig;
    StepFixture f;
    SupabaseService& service;
    // Held by pointer because the page can be built only after the wait in the constructor, and
    // because a test may destroy it while a request is still running.
    std::unique_ptr<AccountStep> page;

    // secrets: the session's store, when not the rig's own.
    explicit AccountFixture(std::shared_ptr<FakeSecretStore> secrets = nullptr)
        : service(startOn(rig, std::move(secrets)))
    {
        // Without this wait the page could be built while the service is still reading its store,
        // and the first checks would depend on timing.
        await(service.storedSessionKnown());
        page = std::make_unique<AccountStep>(*f.viewModel, service);
        page->show();
    }

    // Runs in the initializer list, since a reference member must be bound there. The store has to
    // be swapped before start(); a null pointer leaves the rig's own store in place.
    static SupabaseService& startOn(AccountRig& rig, std::shared_ptr<FakeSecretStore> secrets)
    {
        if (secrets)
            rig.secrets = std::move(secrets);
        return rig.start();
    }

    // The name must match an object name inside the page: findChild() returns null otherwise, and
    // the callers use the pointer directly.
    QLineEdit* field(const char* name) const { return page->findChild<QLineEdit*>(QLatin1String(name)); }
    ChromelessButton* button(const char* name) const
    {
        return page->findChild<ChromelessButton*>(QLatin1String(name));
    }
    // Asks whether the widget would be visible if the page were, so a hidden parent inside the
    // page counts but the state of the page's own window does not. An unknown name reads as not
    // shown, so a negative check also passes for a misspelt name.
    bool shown(const char* name) const
    {
        auto* widget = page->findChild<QWidget*>(QLatin1String(name));
        return widget && widget->isVisibleTo(page.get());
    }
    // Overwrites all three fields. Leaving out the confirmation empties that field, and the
    // sign-in mode, which hides it, still gets its text set.
    void fill(const QString& email, const QString& password, const QString& confirmation = {})
    {
        field("emailField")->setText(email);
        field("passwordField")->setText(password);
        field("confirmPasswordField")->setText(confirmation);
    }
    // Goes through the button, so a disabled button ignores the click. formValidity() calls
    // beginSubmit() instead, to reach the page's own check.
    void submit() { QTest::mouseClick(button("submitButton"), Qt::LeftButton); }
    // Checks both panels, so a page that shows the success panel without hiding the form does not
    // count as ready.
    bool showsAccountReady() const { return shown("accountSuccess") && !shown("accountForm"); }
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot with the same name before the ending, which then runs once per
// row.
class AccountStepTest : public QObject {
    Q_OBJECT
private slots:
    void formWordForWord()
    {
        AccountFixture t;
        QVERIFY(t.shown("accountForm"));
        QVERIFY(!t.shown("accountSuccess"));
        const QStringList shown = StepFixture::visibleTexts(t.page.get());
        for (const QString& text :
             {QStringLiteral("Set Up Your Account"),
              QStringLiteral("Create an account to unlock AI-powered flashcard generation."), QStringLiteral("Email"),
              QStringLiteral("Password"), QStringLiteral("Confirm Password")})
            QVERIFY2(shown.contains(text), qPrintable(text));
        QCOMPARE(t.field("emailField")->placeholderText(), QStringLiteral("Enter your email"));
        QCOMPARE(t.field("passwordField")->placeholderText(), QStringLiteral("Enter your password"));
        QCOMPARE(t.field("confirmPasswordField")->placeholderText(), QStringLiteral("Confirm your password"));
        QCOMPARE(t.field("passwordField")->echoMode(), QLineEdit::Password);
        QCOMPARE(t.field("confirmPasswordField")->echoMode(), QLineEdit::Password);
        QCOMPARE(t.button("submitButton")->text(), QStringLiteral("Create Account"));
        QCOMPARE(t.button("modeToggleButton")->text(), QStringLiteral("Already have an account? Sign in"));
        // An empty password shows neither hint, as the "no password" row of formValidity_data()
        // has it. The two texts are therefore read by object name and not looked for among the
        // visible ones.
        QCOMPARE(StepFixture::labelText(t.page.get(), QStringLiteral("shortPasswordHint")),
                 QStringLiteral("Password must be at least 6 characters"));
        QCOMPARE(StepFixture::labelText(t.page.get(), QStringLiteral("mismatchHint")),
                 QStringLiteral("Passwords don't match"));

        t.page->toggleMode();
        QVERIFY(!t.shown("confirmPasswordField"));
        QCOMPARE(t.button("submitButton")->text(), QStringLiteral("Sign In"));
        QCOMPARE(t.button("modeToggleButton")->text(), QStringLiteral("Don't have an account? Sign up"));
    }

    // The first four columns are input, the last three the expected state. Length is counted in
    // user-perceived characters: an e with a combining accent is two UTF-16 units, so five of them
    // make ten units and are still too short for the minimum of six.
    void formValidity_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("shortHint");
        QTest::addColumn<bool>("mismatchHint");
        QTest::newRow("five characters") << true << "a" << "abcde" << "abcde" << false << true << false;
        QTest::newRow("six characters") << true << "a" << "abcdef" << "abcdef" << true << false << false;
        QTest::newRow("confirmation differs") << true << "a" << "abcdef" << "abcdeg" << false << false << true;
        // An empty confirmation blocks the form but is not reported as a mismatch; the hint needs
        // some text that differs, as "abcdeg" does in the row above.
        QTest::newRow("confirmation empty") << true << "a" << "abcdef" << "" << false << false << false;
        QTest::newRow("no e-mail") << true << "" << "abcdef" << "abcdef" << false << false << false;
        // The address is not trimmed or checked for its shape; it just must not be empty.
        QTest::newRow("a space is an e-mail") << true << " " << "abcdef" << "abcdef" << true << false << false;
        QTest::newRow("no password") << true << "a" << "" << "" << false << false << false;
        // Six UTF-16 units but five user-perceived characters, and the reverse.
        QTest::newRow("five accented letters")
            << true << "a" << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301")
            << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301") << false << true << false;
        // A thumb with a skin tone is two code points and four UTF-16 units but one character.
        // Five of them are 20 units and still get the short-password hint.
        QTest::newRow("five emoji") << true << "a" << QStringLiteral("\U0001F44D\U0001F3FD").repeated(5)
                                    << QStringLiteral("\U0001F44D\U0001F3FD").repeated(5) << false << true << false;
        // Each of these is one code point in two UTF-16 units: 12 units, six characters, just long
        // enough.
        QTest::newRow("six emoji") << true << "a" << QStringLiteral("\U0001F600").repeated(6)
                                   << QStringLiteral("\U0001F600").repeated(6) << true << false << false;
        QTest::newRow("sign-in ignores the confirmation") << false << "a" << "abcdef" << "zzz" << true << false << false;
        // The minimum of six holds for sign-in too, so "abc" keeps the button disabled, but the
        // hint belongs to sign-up.
        QTest::newRow("sign-in, short password, no hint") << false << "a" << "abc" << "" << false << false << false;
    }
    // Tests the rule twice: as the static function on plain values, then through the page, where
    // the same input must also drive the button and the hints.
    void formValidity()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(bool, valid);
        QFETCH(bool, shortHint);
        QFETCH(bool, mismatchHint);
        QCOMPARE(AccountStep::isFormValid(email, password, confirmation, signUp), valid);

        AccountFixture t;
        if (!signUp)
            t.page->toggleMode();
        t.fill(email, password, confirmation);
        QCOMPARE(t.page->isFormValid(), valid);
        QCOMPARE(t.button("submitButton")->isEnabled(), valid);
        QCOMPARE(t.shown("shortPasswordHint"), shortHint);
        QCOMPARE(t.shown("mismatchHint"), mismatchHint);
        // Input that fails the check is never sent.
        t.page->beginSubmit();
        // beginSubmit() sets the loading state before it returns, so the state can be read at
        // once. It is true exactly for the rows that pass the check.
        QCOMPARE(t.page->isAuthLoading(), valid);
        // The count covers the server's whole life, so it also relies on the fixture's start
        // sending no request.
        if (!valid)
            QCOMPARE(t.rig.backend.server().requests().size(), 0);
        // Lets the request of a valid row finish before the fixture is destroyed. Its result does
        // not matter here; an invalid row passes at once.
        QTRY_VERIFY_WITH_TIMEOUT(!t.page->isAuthLoading(), waitLimitMs);
    }

    // An empty error marks a row that must succeed. Otherwise error is the beginning of the
    // message, and line is what the log must hold once.
    void requests_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("line");
        QTest::newRow("sign-in") << false << AccountRig::email << AccountRig::password << false << QString()
                                 << "✅ Account signed in successfully";
        // "secret1" has seven characters, so the form accepts it and the request is really sent.
        QTest::newRow("sign-up") << true << "new@example.com" << "secret1" << false << QString()
                                 << "✅ Account created successfully";
        QTest::newRow("wrong password") << false << AccountRig::email << "wrong password" << false
                                        << "Invalid email or password" << "❌ Auth error: Invalid email or password";
        // Gives the fixed start of the message alone; the test compares with startsWith(), so what
        // follows the colon may vary.
        QTest::newRow("sign-up offline") << true << "new@example.com" << "secret1" << true << "Network error: "
                                         << "❌ Auth error: Network error: ";
    }
    // An address not yet confirmed reads as the backend's reason, as in the
    // settings window's form, not as a network fault.
    void unconfirmedAddressShowsTheBackendsReason()
    {
        AccountFixture t;
        t.page->toggleMode();
        // The queued reply takes the place of the backend's normal answer, which would accept
        // these credentials as in the "sign-in" row. It has to be queued before submit().
        t.rig.backend.server().enqueue(
            "POST", QStringLiteral("/auth/v1/token"),
            StubResponse::json(QJsonObject{{"error_code", "email_not_confirmed"}, {"msg", "Email not confirmed"}}, 400));
        t.fill(AccountRig::email, AccountRig::password);
        t.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!t.page->isAuthLoading(), waitLimitMs);
        // The page shows the text from "msg", not the code from "error_code".
        QCOMPARE(t.page->authError(), std::optional<QString>(QStringLiteral("Email not confirmed")));
        QCOMPARE(StepFixture::labelText(t.page.get(), QStringLiteral("authError")), QStringLiteral("Email not confirmed"));
        QCOMPARE(t.f.log.count(QStringLiteral("❌ Auth error: Email not confirmed")), 1);
        QVERIFY(!t.f.viewModel->accountCreated());
    }

    void requests()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, offline);
        QFETCH(QString, error);
        QFETCH(QString, line);
        AccountFixture t;
        if (!signUp)
            t.page->toggleMode();
        // Goes offline after the fixture is built, so the service has settled its stored session
        // and the form's own request is the one that fails.
        if (offline)
            t.rig.backend.goOffline();
        // The password doubles as the confirmation, which makes the sign-up rows valid; sign-in
        // ignores that field.
        t.fill(email, password, password);
        t.submit();
        // Read straight after the click, before any wait: the loading state must start within the
        // click itself, or a second press could send another request.
        QVERIFY(t.page->isAuthLoading());
        QVERIFY(t.button("submitButton")->isBusy());
        QVERIFY(!t.button("submitButton")->isEnabled());
        // The mode can still be switched while the request runs.
        QVERIFY(t.button("modeToggleButton")->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(!t.page->isAuthLoading(), waitLimitMs);
        QVERIFY(!t.button("submitButton")->isBusy());
        const bool succeeded = error.isEmpty();
        QCOMPARE(t.f.viewModel->accountCreated(), succeeded);
        QCOMPARE(t.showsAccountReady(), succeeded);
        if (succeeded) {
            QCOMPARE(StepFixture::labelText(t.page.get(), QStringLiteral("successTitle")),
                     QStringLiteral("Account Ready"));
            QCOMPARE(StepFixture::labelText(t.page.get(), QStringLiteral("successMessage")),
                     QStringLiteral("You're signed in and ready to use AI features."));
            QVERIFY(!t.page->authError());
        } else {
            QVERIFY2(t.page->authError().value_or(QString()).startsWith(error), qPrintable(*t.page->authError()));
            QCOMPARE(StepFixture::labelText(t.page.get(), QStringLiteral("authError")), *t.page->authError());
            QVERIFY(t.shown("authError"));
            // After a failure the texts are still valid, so the user can try again without editing
            // them.
            QVERIFY(t.button("submitButton")->isEnabled());
        }
        // Guards the table: with an empty line the count below would prove nothing.
        QVERIFY(!line.isEmpty());
        QCOMPARE(t.f.log.count(line), 1);
    }

    // A sign-in whose session file could not be read holds until Cardora
    // quits: the onboarding says so, once.
    void aSignInForThisSessionOnlySaysSo()
    {
        // The store must be handed to the fixture, because the service reads it at the start,
        // before a test body could replace it.
        AccountFixture t(std::make_shared<UnreadableSecretStore>());
        t.page->toggleMode();
        t.fill(AccountRig::email, AccountRig::password);
        t.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!t.page->isAuthLoading(), waitLimitMs);
        QVERIFY(t.showsAccountReady());
        QCOMPARE(t.f.viewModel->notice(), AccountFormViewModel::sessionNotKeptNotice(true));
        // The sign-in succeeds in memory, but nothing may be written under the session's key,
        // which is what the notice tells the user.
        QVERIFY(!t.rig.secrets->stored(BackendClient::defaultStorageKey));
    }

    void modeSwitchClearsTheErrorAndKeepsTheTexts()
    {
        AccountFixture t;
        t.page->toggleMode();
        // The confirmation is hidden in sign-in mode. Filling it anyway shows that the switch back
        // to sign-up keeps even a text the user could not see.
        t.fill(AccountRig::email, QStringLiteral("wrong password"), QStringLiteral("left from sign-up"));
        t.submit();
        QTRY_VERIFY_WITH_TIMEOUT(t.page->authError(), waitLimitMs);
        t.page->toggleMode();
        QVERIFY(t.page->isSignUp());
        QVERIFY(!t.page->authError());
        QVERIFY(!t.shown("authError"));
        QCOMPARE(t.field("emailField")->text(), AccountRig::email);
        QCOMPARE(t.field("passwordField")->text(), QStringLiteral("wrong password"));
        QCOMPARE(t.field("confirmPasswordField")->text(), QStringLiteral("left from sign-up"));
    }

    // The request can come back before the service says the user is signed
    // in: the page follows the service and shows the account when it does.
    void signedInStateArrivingLaterShowsTheAccount()
    {
        AccountFixture t;
        // Makes the backend accept the sign-up without signing the user in, so the request ends
        // while the service is still not authenticated.
        t.rig.backend.setRequireEmailConfirmation(true);
        t.fill(QStringLiteral("new@example.com"), QStringLiteral("secret1"), QStringLiteral("secret1"));
        t.submit();
        QTRY_VERIFY_WITH_TIMEOUT(!t.page->isAuthLoading(), waitLimitMs);
        // Created but not signed in yet: the form stays, without a message.
        QVERIFY(!t.f.viewModel->accountCreated());
        QVERIFY(!t.showsAccountReady());
        QVERIFY(!t.page->authError());

        // Signs in on the service directly, past the form, so the page can learn of it from the
        // service alone.
        await(t.service.signIn(AccountRig::email, AccountRig::password));
        QVERIFY(t.service.isAuthenticated());
        QVERIFY(t.f.viewModel->accountCreated());
        QVERIFY(t.showsAccountReady());
    }

    void alreadySignedInShowsTheAccountAtOnce()
    {
        AccountFixture t;
        await(t.service.signIn(AccountRig::email, AccountRig::password));
        // The fixture's page follows the same sign-in and sets this flag. Clearing it makes the
        // second page responsible for setting it again.
        t.f.viewModel->setAccountCreated(false);
        AccountStep page(*t.f.viewModel, t.service);
        page.show();
        QVERIFY(t.f.viewModel->accountCreated());
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("accountSuccess"))->isVisible());

        // Signed out meanwhile: the next showing has the form again.
        await(t.service.signOut());
        // show() does nothing on a visible widget, so the page has to be hidden first for a new
        // showing to take place.
        page.hide();
        page.show();
        QVERIFY(!t.f.viewModel->accountCreated());
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("accountForm"))->isVisible());
    }

    // The request is not cancelled with the page: the account still counts.
    void requestFinishingAfterThePageIsGone()
    {
        AccountFixture t;
        t.page->toggleMode();
        t.fill(AccountRig::email, AccountRig::password);
        t.submit();
        // Destroys the page while its request is under way. The service and the view model live on
        // in the fixture, so the result must reach them without the page.
        t.page.reset();
        QTRY_VERIFY_WITH_TIMEOUT(t.service.isAuthenticated(), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(t.f.viewModel->accountCreated(), waitLimitMs);
    }
};

CARDORA_TEST(AccountStepTest)

#include "AccountStepTest.moc"
