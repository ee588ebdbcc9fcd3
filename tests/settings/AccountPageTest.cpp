/*
 * Tests the account page of the settings view against a stub backend: sign-in, sign-up, sign-out,
 * the rules for a valid form, the toast and the reload of the profile. Each test builds its own
 * Fixture, acts through the widgets or the model and then checks the widgets, the model or the
 * requests the server saw. Replies arrive asynchronously, so tests poll with a time limit for the
 * state they need. Where no request may go out, they wait for a barrier request and count
 * afterwards.
 */
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "SettingsFixture.h"

#include "account/PasswordResetSheet.h"
#include "account/SupabaseService.h"
#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/Symbols.h"
#include "settings/SettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

using namespace cardora;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("secret123");

struct Fixture : test::SettingsFixture {
    // Searches the view by object name and gives null when no such widget exists. The helpers
    // below use the result directly, so the page that holds the widget must be the current one.
    template <typename T = QWidget>
    T* find(const QString& name) { return view.findChild<T*>(name); }
    QLineEdit* field(const QString& name) { return find<QLineEdit>(name); }
    ChromelessButton* button(const QString& name) { return find<ChromelessButton>(name); }
    QString text(const QString& name) { return find<QLabel>(name)->text(); }
    // Asks whether the widget would be visible if the view were, so most tests need not show the
    // view on screen.
    bool shown(const QString& name) { return find(name)->isVisibleTo(&view); }
    void type(const QString& name, const QString& text) { QTest::keyClicks(field(name), text); }
    // Counts sign-in attempts as the server saw them, which tells a submit that was blocked from
    // one that was sent.
    int tokenRequests() { return backend.server().requestCount(QStringLiteral("/auth/v1/token")); }

    // Expects a fresh form in sign-in mode: the keys are added to whatever the fields already
    // hold. On return the service has a session and the model has finished its work.
    void signIn()
    {
        backend.addUser(kEmail, kPassword);
        type(QStringLiteral("emailField"), kEmail);
        type(QStringLiteral("passwordField"), kPassword);
        QTest::mouseClick(button(QStringLiteral("submitButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(service.isAuthenticated(), test::waitLimitMs);
        // The session can exist before the model has finished handling the reply, and callers
        // check fields that are emptied by then.
        QTRY_VERIFY_WITH_TIMEOUT(!model.isAuthLoading(), test::waitLimitMs);
    }
};

} // namespace

class AccountPageTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    void submitNeedsAValidForm_data()
    {
        // "valid" is the expected state of the form and its button; "shortLine" tells whether the
        // hint about a short password is expected. The two are separate because several invalid
        // forms show no hint.
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("shortLine");
        // Six characters are the shortest password accepted; the row with "12345" stands just
        // below that limit.
        QTest::newRow("sign-in valid") << false << "a@b.c" << "123456" << "" << true << false;
        QTest::newRow("no at sign") << false << "ab.c" << "123456" << "" << false << false;
        QTest::newRow("no dot") << false << "a@bc" << "123456" << "" << false << false;
        // The address needs only an at sign and a dot somewhere. " @ . " has both, and its blanks
        // neither count against it nor get removed.
        QTest::newRow("blanks are not trimmed") << false << " @ . " << "123456" << "" << true << false;
        QTest::newRow("five characters, no line when signing in") << false << "a@b.c" << "12345" << "" << false << false;
        // Each accented letter is an "e" and a combining mark: ten UTF-16 units but five
        // characters, one too few. A count by QString::size() would accept it.
        QTest::newRow("accents written with marks count once")
            << false << "a@b.c" << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301") << "" << false << false;
        // Each emoji takes two UTF-16 units, so the string has a size of 12 but counts as six
        // characters, just enough.
        QTest::newRow("six emoji are six characters")
            << false << "a@b.c" << QStringLiteral("👍👍👍👍👍👍") << "" << true << false;
        QTest::newRow("confirmation ignored when signing in") << false << "a@b.c" << "123456" << "other" << true << false;
        QTest::newRow("sign-up matching") << true << "a@b.c" << "123456" << "123456" << true << false;
        // The button stays disabled but no line explains why: the password is long enough, so the
        // hint about length would mislead.
        QTest::newRow("sign-up mismatch, no message") << true << "a@b.c" << "123456" << "123457" << false << false;
        QTest::newRow("sign-up short") << true << "a@b.c" << "abc" << "abc" << false << true;
        // Three emoji have a QString::size() of 6 and would pass a count of units. As three
        // characters they are too short, and the hint shows.
        QTest::newRow("sign-up short emoji") << true << "a@b.c" << QStringLiteral("👍👍👍") << QStringLiteral("👍👍👍")
                                             << false << true;
        // An empty password is invalid too, but the hint waits until something has been entered.
        QTest::newRow("sign-up empty password, no line") << true << "a@b.c" << "" << "" << false << false;
    }
    void submitNeedsAValidForm()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, valid);
        QFETCH(bool, shortLine);
        Fixture f;
        if (signUp)
            QTest::mouseClick(f.button(QStringLiteral("modeToggleButton")), Qt::LeftButton);
        // A new form starts in sign-in mode, so a single click on the toggle is enough to reach
        // sign-up.
        QCOMPARE(f.model.isSignUp(), signUp);
        f.model.setEmail(email);
        f.model.setPassword(password);
        f.model.setConfirmPassword(confirm);
        // The model was set directly, so this shows that its changes reach the field;
        // typingFillsTheState covers the other direction.
        QCOMPARE(f.field(QStringLiteral("emailField"))->text(), email);
        QCOMPARE(f.model.isFormValid(), valid);
        ChromelessButton* submit = f.button(QStringLiteral("submitButton"));
        QCOMPARE(submit->isEnabled(), valid);
        QCOMPARE(submit->fillColor(), valid ? QColor(Qt::black) : QColor(0x8E, 0x8E, 0x93));
        QCOMPARE(f.shown(QStringLiteral("shortPasswordLine")), shortLine);
        QCOMPARE(f.shown(QStringLiteral("confirmPasswordField")), signUp);
        QVERIFY(!f.shown(QStringLiteral("authErrorLine")));
        if (!valid) {
            // Return in the password field is a second way to submit, and the disabled button does
            // not block it by itself. The form's validity has to stop it as well.
            QTest::keyClick(f.field(QStringLiteral("passwordField")), Qt::Key_Return);
            QVERIFY(!f.model.isAuthLoading());
            // A request that was never sent cannot be waited for. The barrier gives an earlier one
            // time to arrive, so a count of zero afterwards means that none went out.
            f.waitForBackendBarrier();
            QCOMPARE(f.tokenRequests(), 0);
            QCOMPARE(f.backend.server().requestCount(), 1); // the barrier alone
        }
    }

    // Goes from the keys to the model, and also pins the texts that the form starts with in
    // sign-in mode.
    void typingFillsTheState()
    {
        Fixture f;
        f.type(QStringLiteral("emailField"), kEmail);
        f.type(QStringLiteral("passwordField"), kPassword);
        QCOMPARE(f.model.email(), kEmail);
        QCOMPARE(f.model.password(), kPassword);
        QCOMPARE(f.field(QStringLiteral("passwordField"))->echoMode(), QLineEdit::Password);
        QCOMPARE(f.text(QStringLiteral("formTitle")), QStringLiteral("Sign In"));
        QCOMPARE(f.text(QStringLiteral("formSubtitle")), QStringLiteral("Welcome back to Cardora AI"));
        QCOMPARE(f.text(QStringLiteral("modePrompt")), QStringLiteral("Don't have an account? "));
        QCOMPARE(f.button(QStringLiteral("modeToggleButton"))->text(), QStringLiteral("Sign Up"));
        QVERIFY(f.shown(QStringLiteral("forgotPasswordButton")));
    }

    void signInSwitchesToTheProfilePane()
    {
        Fixture f;
        QVERIFY(f.shown(QStringLiteral("accountSignInPane")));
        QVERIFY(!f.shown(QStringLiteral("accountProfilePane")));
        f.signIn();
        // Success empties the form in the model and in the widgets, so the password does not
        // linger after it was used.
        QCOMPARE(f.model.email(), QString());
        QCOMPARE(f.model.password(), QString());
        QCOMPARE(f.field(QStringLiteral("emailField"))->text(), QString());
        QVERIFY(!f.model.isSignUp());
        QVERIFY(f.shown(QStringLiteral("accountProfilePane")));
        QVERIFY(!f.shown(QStringLiteral("accountSignInPane")));
        // The address comes from the loaded profile and may arrive after the session, hence the
        // wait. Without a profile the line stays hidden, as profileLineNeedsALoadedProfile shows.
        QTRY_COMPARE_WITH_TIMEOUT(f.text(QStringLiteral("profileEmail")), kEmail, test::waitLimitMs);
        QVERIFY(f.shown(QStringLiteral("profileEmail")));
    }

    void wrongPasswordKeepsTheFieldsAndShowsTheError()
    {
        Fixture f;
        f.backend.addUser(kEmail, kPassword);
        f.type(QStringLiteral("emailField"), kEmail);
        f.type(QStringLiteral("passwordField"), QStringLiteral("wrong-password"));
        QTest::keyClick(f.field(QStringLiteral("passwordField")), Qt::Key_Return);
        // Checked without a wait: the key event itself has to put the model in its loading state,
        // before the event loop can deliver a reply.
        QVERIFY(f.model.isAuthLoading());
        QVERIFY(f.button(QStringLiteral("submitButton"))->isBusy());
        QVERIFY(!f.button(QStringLiteral("submitButton"))->isEnabled());
        // Return while the request runs starts nothing more.
        QTest::keyClick(f.field(QStringLiteral("passwordField")), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.isAuthLoading(), test::waitLimitMs);
        // Two presses of Return, one request: the second came while the first was still running.
        QCOMPARE(f.tokenRequests(), 1);
        QCOMPARE(f.model.authErrorMessage(), QStringLiteral("Invalid email or password"));
        QVERIFY(f.shown(QStringLiteral("authErrorLine")));
        QCOMPARE(f.text(QStringLiteral("authErrorLine")), QStringLiteral("Invalid email or password"));
        // Unlike a successful sign-in, a refused one leaves both entries in place so that the user
        // can correct them.
        QCOMPARE(f.model.email(), kEmail);
        QCOMPARE(f.model.password(), QStringLiteral("wrong-password"));
        QVERIFY(!f.service.isAuthenticated());

        // The next submit removes the line before the request goes out.
        QTest::mouseClick(f.button(QStringLiteral("submitButton")), Qt::LeftButton);
        QCOMPARE(f.model.authErrorMessage(), QString());
        QVERIFY(!f.shown(QStringLiteral("authErrorLine")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.isAuthLoading(), test::waitLimitMs);
    }

    void backendFailureTextIsShownAsPlainText()
    {
        Fixture f;
        // The queued reply answers the sign-in with a server failure, so no account has to be
        // added first.
        f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/token"),
                                   test::StubResponse::json(QJsonObject{{"msg", "<b>down</b>"}}, 503));
        f.model.setEmail(kEmail);
        f.model.setPassword(kPassword);
        f.model.submitAccountForm();
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.isAuthLoading(), test::waitLimitMs);
        QVERIFY(f.model.authErrorMessage().startsWith(QStringLiteral("Network error: ")));
        // Part of the message can come from the server. A QLabel left to detect the format would
        // render "<b>down</b>" as bold text; plain text shows it as it was sent.
        QCOMPARE(f.find<QLabel>(QStringLiteral("authErrorLine"))->textFormat(), Qt::PlainText);
    }

    void signUpSignsInOrWaitsForConfirmation_data()
    {
        // With confirmation required the backend creates the account but gives no session, so the
        // same submit ends in two different states.
        QTest::addColumn<bool>("confirmation");
        QTest::newRow("signed in at once") << false;
        QTest::newRow("e-mail to confirm first") << true;
    }
    void signUpSignsInOrWaitsForConfirmation()
    {
        QFETCH(bool, confirmation);
        Fixture f;
        f.backend.setRequireEmailConfirmation(confirmation);
        QTest::mouseClick(f.button(QStringLiteral("modeToggleButton")), Qt::LeftButton);
        QCOMPARE(f.text(QStringLiteral("formTitle")), QStringLiteral("Create Account"));
        QCOMPARE(f.text(QStringLiteral("formSubtitle")), QStringLiteral("Get started with AI flashcard generation"));
        QCOMPARE(f.text(QStringLiteral("modePrompt")), QStringLiteral("Already have an account? "));
        QVERIFY(!f.shown(QStringLiteral("forgotPasswordButton")));
        f.type(QStringLiteral("emailField"), kEmail);
        f.type(QStringLiteral("passwordField"), kPassword);
        f.type(QStringLiteral("confirmPasswordField"), kPassword);
        QTest::mouseClick(f.button(QStringLiteral("submitButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.isAuthLoading(), test::waitLimitMs);
        // With confirmation false the user is signed in and the sign-in pane is gone; with true
        // there is no session and the pane stays.
        QCOMPARE(f.service.isAuthenticated(), !confirmation);
        QCOMPARE(f.shown(QStringLiteral("accountSignInPane")), confirmation);
        // Both outcomes empty the fields but leave the form in sign-up mode.
        QVERIFY(f.model.isSignUp());
        QCOMPARE(f.model.email(), QString());
        QCOMPARE(f.model.confirmPassword(), QString());
        QCOMPARE(f.model.authErrorMessage(), QString());
    }

    void switchingModeKeepsOnlyTheEmail()
    {
        Fixture f;
        f.backend.addUser(kEmail, kPassword);
        f.model.setEmail(kEmail);
        f.model.setPassword(QStringLiteral("wrong-password"));
        // The refused sign-in leaves an error message behind, so that the switch of mode has
        // something to clear.
        f.model.submitAccountForm();
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.authErrorMessage().isEmpty(), test::waitLimitMs);
        QTest::mouseClick(f.button(QStringLiteral("modeToggleButton")), Qt::LeftButton);
        QVERIFY(f.model.isSignUp());
        // The address is as useful for signing up as for signing in. The password and the error
        // belong to the old attempt and go.
        QCOMPARE(f.model.email(), kEmail);
        QCOMPARE(f.model.password(), QString());
        QCOMPARE(f.field(QStringLiteral("passwordField"))->text(), QString());
        QCOMPARE(f.model.authErrorMessage(), QString());
        QVERIFY(!f.shown(QStringLiteral("authErrorLine")));
    }

    void signOutReportsInTheToast()
    {
        Fixture f;
        f.signIn();
        QTest::mouseClick(f.button(QStringLiteral("signOutButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.service.isAuthenticated(), test::waitLimitMs);
        // Waited for separately, because the message may come after the service has dropped the
        // session.
        QTRY_COMPARE_WITH_TIMEOUT(f.model.savedMessage(), QStringLiteral("Signed out successfully"), test::waitLimitMs);
        QVERIFY(f.model.showingSaved());
        QVERIFY(f.shown(QStringLiteral("accountSignInPane")));
    }

    void failedSignOutKeepsTheUserSignedIn()
    {
        Fixture f;
        f.signIn();
        // This reply is used for the logout request, so the backend refuses to end the session.
        f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/logout"),
                                   test::StubResponse::json(QJsonObject{{"msg", "Server unavailable"}}, 500));
        QTest::mouseClick(f.button(QStringLiteral("signOutButton")), Qt::LeftButton);
        // The session does not change here, so the toast is the only sign that the reply has been
        // handled.
        QTRY_VERIFY_WITH_TIMEOUT(f.model.showingSaved(), test::waitLimitMs);
        QVERIFY(f.model.savedMessage().startsWith(QStringLiteral("Error signing out: ")));
        QVERIFY(f.service.isAuthenticated());
        QVERIFY(f.shown(QStringLiteral("savedToast")));
        QCOMPARE(f.find<SymbolLabel>(QStringLiteral("savedToastSymbol"))->symbol(), QStringLiteral("xmark.circle.fill"));
    }

    void toastShowsThenHides_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("plain") << "Saved" << false << "checkmark.circle.fill";
        QTest::newRow("a failure") << "Could not save: Error 5" << true << "xmark.circle.fill";
        // The outcome decides, never the words: a deck may be named so.
        QTest::newRow("success naming an error") << "Configuration saved for Error Analysis" << false
                                                 << "checkmark.circle.fill";
    }
    void toastShowsThenHides()
    {
        QFETCH(QString, message);
        QFETCH(bool, isError);
        QFETCH(QString, symbol);
        Fixture f;
        f.signIn();
        // A short delay keeps the test quick. The checks right after the message are not at risk,
        // as a timer cannot fire until the event loop runs again in the wait below.
        f.model.setSavedMessageDelay(100);
        f.model.showSavedMessage(message, isError);
        QVERIFY(f.model.showingSaved());
        QVERIFY(f.shown(QStringLiteral("savedToast")));
        QCOMPARE(f.text(QStringLiteral("savedToastText")), message);
        QCOMPARE(f.find<SymbolLabel>(QStringLiteral("savedToastSymbol"))->symbol(), symbol);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.showingSaved(), test::waitLimitMs);
        QVERIFY(!f.shown(QStringLiteral("savedToast")));
    }

    void profileLineNeedsALoadedProfile()
    {
        Fixture f;
        // The last argument gives an account without a profile: signing in works, but there is
        // nothing to load for the profile line.
        const QUuid id = f.backend.addUser(kEmail, kPassword, false);
        Q_UNUSED(id);
        f.model.setEmail(kEmail);
        f.model.setPassword(kPassword);
        f.model.submitAccountForm();
        QTRY_VERIFY_WITH_TIMEOUT(f.service.isAuthenticated(), test::waitLimitMs);
        // Only after loading has ended does a missing profile mean that there is none; earlier it
        // might merely not have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.isAuthLoading(), test::waitLimitMs);
        QVERIFY(!f.service.userProfile());
        QVERIFY(!f.shown(QStringLiteral("profileEmail")));
    }

    void accountStateSurvivesSwitchingPages()
    {
        Fixture f;
        f.model.setEmail(kEmail);
        f.model.toggleAuthMode();
        f.model.setSelectedCategory(SettingsCategory::quizletImport);
        // Leaving the page removes its widgets altogether, so the address and the mode can survive
        // only in the model.
        QVERIFY(!f.find(QStringLiteral("accountSignInPane")));
        f.model.setSelectedCategory(SettingsCategory::account);
        // The page has been built anew and has to fill itself from the model.
        QCOMPARE(f.field(QStringLiteral("emailField"))->text(), kEmail);
        QCOMPARE(f.text(QStringLiteral("formTitle")), QStringLiteral("Create Account"));
    }

    void settingsWindowBecomingKeyReloadsTheProfile()
    {
        Fixture f;
        f.signIn();
        // The sign-in may have fetched the profile already; the counts below must start from zero.
        f.backend.server().clearRequests();
        const QString profiles = QStringLiteral("/rest/v1/profiles");

        QWindow other;
        other.setTitle(QStringLiteral("Something else"));
        // A window with another title, or no window at all, must not cause a request. The barrier
        // then makes the count of zero meaningful.
        f.view.refreshAccountOnKeyWindow(&other);
        f.view.refreshAccountOnKeyWindow(nullptr);
        f.waitForBackendBarrier();
        QCOMPARE(f.backend.server().requestCount(profiles), 0);

        QWidget window;
        // The title alone marks this plain widget as the settings window; it does not contain the
        // view. From here the test calls nothing on the view, so the activation itself has to
        // trigger the reload.
        window.setWindowTitle(SettingsView::windowTitle);
        window.show();
        window.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.server().requestCount(profiles), 1, test::waitLimitMs);
    }
};

CARDORA_TEST(AccountPageTest)
#include "AccountPageTest.moc"
