/*
 * Tests the settings model without widgets: it talks to a real account service whose backend is a
 * local stub, with fakes for secrets, pasteboard and URL opener. One part walks the model's Qt
 * properties and checks their change signals; the rest drives sign-in and sign-out through the
 * form fields and reads the outcome from the model. Operations are coroutines that finish only
 * while the event loop runs, so tests either await the task or poll with a time limit. Answers
 * queued on the stub server replace its normal ones, which is how failures and delays are staged.
 */
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "AsyncWait.h"
#include "FakePasteboard.h"
#include "FakeSecretStore.h"
#include "FakeUrlOpener.h"
#include "StubBackend.h"
#include "TempEnvironment.h"

#include "account/AuthenticationError.h"
#include "account/SupabaseService.h"
#include "anki/AnkiConnectService.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsViewModel.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace cardora;

namespace {

// Used both for the stub backend's user and for the form, so a sign-in succeeds unless a queued
// answer says otherwise.
const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("secret123");

// The model and its account service on a stub backend; no widgets anywhere.
struct ModelFixture {
    // Members are built from top to bottom and destroyed in reverse. The model comes last because
    // it is given references to those above it, so it must be created after them and be gone
    // before them.
    test::TempEnvironment env;
    test::StubBackend backend;
    // Held by pointer so that a test can destroy the service while the model lives on.
    std::unique_ptr<SupabaseService> service = std::make_unique<SupabaseService>(
        backend.url(), backend.anonKey(), std::make_shared<test::FakeSecretStore>(), env.appData(), nullptr);
    AnkiConnectService anki{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    UserDefaults defaults{env.root() + QStringLiteral("/defaults.ini")};
    PreferencesManager preferences{env.appData(), defaults};
    OnboardingState onboarding;
    test::FakePasteboard pasteboard;
    test::FakeUrlOpener urlOpener;
    SettingsViewModel model{*service, anki, preferences, onboarding, pasteboard, urlOpener};

    // Counts the sign-in requests that reached the server. Tests use it to prove that a cancelled
    // operation sent nothing.
    int tokenRequests() { return backend.server().requestCount(QStringLiteral("/auth/v1/token")); }
};

// A value different from the property's current one.
QVariant otherValue(const QMetaProperty& property, const QObject& object)
{
    // The branches below go by the property's declared type. A type without a branch ends in an
    // invalid QVariant, which the caller reports by property name, so a model property of a new
    // type needs a branch here.
    const QVariant current = property.read(&object);
    if (property.metaType() == QMetaType::fromType<bool>())
        return !current.toBool();
    if (property.metaType() == QMetaType::fromType<QString>())
        return current.toString() + QStringLiteral("x");
    if (property.metaType() == QMetaType::fromType<SettingsCategory>()) {
        const auto category = current.value<SettingsCategory>();
        // Anything but account becomes account, and account becomes the Quizlet import, so the
        // result differs from every starting value.
        return QVariant::fromValue(category == SettingsCategory::account ? SettingsCategory::quizletImport
                                                                         : SettingsCategory::account);
    }
    if (property.metaType() == QMetaType::fromType<QStringList>())
        return current.toStringList() << QStringLiteral("x");
    if (property.metaType() == QMetaType::fromType<QUuid>())
        return QUuid::createUuid();
    if (property.metaType() == QMetaType::fromType<std::optional<QString>>()) {
        const auto deck = current.value<std::optional<QString>>();
        // Flips between set and empty, which is enough to differ and exercises both states of an
        // optional.
        return QVariant::fromValue(deck ? std::optional<QString>() : std::optional<QString>(QStringLiteral("A::B")));
    }
    if (property.metaType() == QMetaType::fromType<DeckConfigurationTable>()) {
        auto table = current.value<DeckConfigurationTable>();
        // The key comes from the table's size: an empty table gains "deck 0", and one with two
        // entries gains "deck 2".
        table.insert(QStringLiteral("deck %1").arg(table.size()), DeckConfiguration());
        return QVariant::fromValue(table);
    }
    if (property.metaType() == QMetaType::fromType<std::optional<DeckConfiguration>>()) {
        const auto configuration = current.value<std::optional<DeckConfiguration>>();
        return QVariant::fromValue(configuration ? std::optional<DeckConfiguration>()
                                                 : std::optional<DeckConfiguration>(DeckConfiguration()));
    }
    return {};
}

} // namespace

// Derives from QObject directly, so the instant animations and the wait for deck loads of
// SettingsTestCase do not apply here.
class SettingsViewModelTest : public QObject {
    Q_OBJECT
private slots:
    // Each field has a signal of its own, fired on every assignment (equal
    // values too) and by no other field's setter.
    void everyFieldNotifiesOnEveryAssignment()
    {
        ModelFixture f;
        // Works from the meta-object, so a property added to the model is tested without being
        // named here.
        const QMetaObject* meta = f.model.metaObject();
        QList<QMetaProperty> stored;
        QSet<int> notifySignals;
        // Starting at propertyOffset() leaves out what the base class declares, such as QObject's
        // objectName.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QVERIFY2(property.hasNotifySignal(), property.name());
            // Two properties on one signal would make the counts below meaningless, so sharing is
            // ruled out first.
            QVERIFY2(!notifySignals.contains(property.notifySignalIndex()), property.name());
            notifySignals.insert(property.notifySignalIndex());
            // Read-only properties need a signal of their own as well, but there is nothing to
            // assign, so they stop here.
            if (property.isWritable())
                stored << property;
        }
        // Fails when a writable property is added or removed, so that the number is changed
        // knowingly.
        QCOMPARE(stored.size(), 23);

        for (const QMetaProperty& property : stored) {
            // Fresh spies for each property start at zero; spies kept across rounds would still
            // count earlier writes.
            std::vector<std::unique_ptr<QSignalSpy>> spies;
            for (const QMetaProperty& other : stored)
                spies.push_back(std::make_unique<QSignalSpy>(&f.model, other.notifySignal()));
            // Computed once, before writing, so that the first write changes the field and the
            // second assigns an equal value. Both must notify.
            const QVariant value = otherValue(property, f.model);
            QVERIFY2(value.isValid(), property.name());
            QVERIFY(property.write(&f.model, value));
            QVERIFY(property.write(&f.model, value));
            QCOMPARE(property.read(&f.model), value);
            for (int s = 0; s < stored.size(); ++s) {
                // The property's own signal fires twice, once per write, and the others not at
                // all. QByteArray makes this a comparison of text; two char pointers would compare
                // addresses.
                const int expected = stored.at(s).name() == QByteArray(property.name()) ? 2 : 0;
                QVERIFY2(spies.at(s)->size() == expected,
                         qPrintable(QStringLiteral("writing %1, signal of %2 fired %3 times")
                                        .arg(property.name(), stored.at(s).name())
                                        .arg(spies.at(s)->size())));
            }
        }
    }

    // Six characters are the least a password may have. The warning appears only in sign-up and
    // only once something is typed, while the form is invalid for a short password in either mode.
    void derivedFieldsFollowTheForm_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("tooShort");
        QTest::newRow("sign-in, short password: no warning") << false << "abc" << "" << false << false;
        QTest::newRow("sign-up, short password") << true << "abc" << "abc" << false << true;
        QTest::newRow("sign-up, nothing typed yet") << true << "" << "" << false << false;
        // Each letter is an e plus a combining accent, so the text holds ten UTF-16 units but five
        // visible characters. It must count as five and be too short.
        QTest::newRow("sign-up, five accented letters") << true << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301")
                                                        << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301")
                                                        << false << true;
        // The opposite case: six emoji take twelve UTF-16 units but count as six, which just
        // reaches the minimum.
        QTest::newRow("sign-up, six emoji") << true << QStringLiteral("👍👍👍👍👍👍") << QStringLiteral("👍👍👍👍👍👍")
                                            << true << false;
        // Both entries are long enough, so the mismatch alone makes the form invalid, without a
        // length warning.
        QTest::newRow("sign-up, confirmation differs") << true << "123456" << "123457" << false << false;
    }
    void derivedFieldsFollowTheForm()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, valid);
        QFETCH(bool, tooShort);
        ModelFixture f;
        // The spies are attached before the first setter, so they see every assignment below.
        QSignalSpy validSpy(&f.model, &SettingsViewModel::isFormValidChanged);
        QSignalSpy shortSpy(&f.model, &SettingsViewModel::isPasswordTooShortChanged);
        f.model.setEmail(kEmail);
        f.model.setIsSignUp(signUp);
        f.model.setPassword(password);
        f.model.setConfirmPassword(confirm);
        QCOMPARE(f.model.isFormValid(), valid);
        QCOMPARE(f.model.isPasswordTooShort(), tooShort);
        // Observers hear of every input that could change them.
        QCOMPARE(validSpy.size(), 4);
        // The length warning depends on the mode and the password. Email and confirmation have no
        // part in it, so two of the four setters count.
        QCOMPARE(shortSpy.size(), 2);
    }

    // Goes through submitAccountForm(), which hands back no task, so the end is seen by polling
    // the loading flag.
    void signInClearsTheFormAndFollowsTheService()
    {
        ModelFixture f;
        f.backend.addUser(kEmail, kPassword);
        QSignalSpy authenticated(&f.model, &SettingsViewModel::isAuthenticatedChanged);
        f.model.setEmail(kEmail);
        f.model.setPassword(kPassword);
        f.model.submitAccountForm();
        // The flag must be up as soon as the call returns; otherwise the wait below could pass
        // before anything had happened.
        QVERIFY(f.model.isAuthLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.isAuthLoading(), test::waitLimitMs);
        QVERIFY(f.model.isAuthenticated());
        QVERIFY(!authenticated.isEmpty());
        QCOMPARE(f.model.email(), QString());
        QCOMPARE(f.model.password(), QString());
        QCOMPARE(f.model.authErrorMessage(), QString());
        // The profile email may arrive after the sign-in itself has finished, so it gets a wait of
        // its own.
        QTRY_COMPARE_WITH_TIMEOUT(f.model.profileEmail(), kEmail, test::waitLimitMs);
    }

    // Two requests in flight: only the latest writes into the form.
    void anEarlierRequestsResultIsDropped()
    {
        ModelFixture f;
        f.backend.addUser(kEmail, kPassword);
        auto slowFailure = test::StubResponse::json(QJsonObject{{"msg", "Server unavailable"}}, 500);
        // A held answer stays on the server until releaseHeld(), which lets the second request
        // overtake the first.
        slowFailure.held = true;
        f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/token"), slowFailure);
        f.model.setEmail(kEmail);
        f.model.setPassword(kPassword);
        QCoro::Task<void> first = f.model.performAuthentication();
        // Without this wait the second request might reach the server first and take the queued
        // failure, which would reverse the case under test.
        QTRY_COMPARE_WITH_TIMEOUT(f.tokenRequests(), 1, test::waitLimitMs); // the first takes the slow failure
        QCoro::Task<void> second = f.model.performAuthentication();
        test::await(std::move(second));
        QVERIFY(f.model.isAuthenticated());
        QCOMPARE(f.model.email(), QString());
        // The return value confirms that exactly one answer was still waiting, so the first
        // request really was open all this time.
        QCOMPARE(f.backend.server().releaseHeld(), 1);
        test::await(std::move(first));
        // The late 500 must leave no trace: no error text, an email field that stays cleared, and
        // the session of the second request intact.
        QCOMPARE(f.model.authErrorMessage(), QString());
        QCOMPARE(f.model.email(), QString());
        QVERIFY(f.model.isAuthenticated());
    }

    void aModelGoneBeforeTheAnswerIsLeftAlone()
    {
        ModelFixture f;
        f.backend.addUser(kEmail, kPassword);
        // A second model on the heap, because the fixture's own cannot be deleted early. The
        // services it uses belong to the fixture and outlive it.
        auto* model = new SettingsViewModel(*f.service, f.anki, f.preferences, f.onboarding, f.pasteboard, f.urlOpener);
        model->setEmail(kEmail);
        model->setPassword(kPassword);
        // A QCoro task starts running when called and pauses at its first wait, so both operations
        // are under way when the model is deleted.
        QCoro::Task<void> signIn = model->performAuthentication();
        QCoro::Task<void> signOut = model->performSignOut();
        delete model;
        // Awaiting resumes the coroutines after the deletion, so they must notice that the model
        // is gone before touching any of its members.
        test::await(std::move(signIn));
        test::await(std::move(signOut));
        QCOMPARE(f.tokenRequests(), 1);
    }

    // A gone account service reads as signed out and cancels every operation;
    // no other service is reached for instead.
    void aServiceThatHasGoneCancels()
    {
        ModelFixture f;
        f.backend.addUser(kEmail, kPassword);
        f.model.setEmail(kEmail);
        f.model.setPassword(kPassword);
        // Signs in first, so that there is a session and a profile to lose.
        test::await(f.model.performAuthentication());
        QVERIFY(f.model.isAuthenticated());
        QTRY_COMPARE_WITH_TIMEOUT(f.model.profileEmail(), kEmail, test::waitLimitMs);

        // Attached after the sign-in, so that whatever they record comes from the service going
        // away.
        QSignalSpy authenticated(&f.model, &SettingsViewModel::isAuthenticatedChanged);
        QSignalSpy profile(&f.model, &SettingsViewModel::profileEmailChanged);
        // The model gets no call here; it has to notice the destruction by itself and announce
        // both changes.
        f.service.reset();
        QVERIFY(!authenticated.isEmpty());
        QVERIFY(!profile.isEmpty());
        QVERIFY(!f.model.isAuthenticated());
        QCOMPARE(f.model.profileEmail(), QString());
        QVERIFY(!f.model.supabaseService());

        f.model.setEmail(kEmail);
        f.model.setPassword(kPassword);
        f.model.submitAccountForm();
        // Checked without waiting: with no service the submit ends at once and does not stay in
        // the loading state.
        QVERIFY(!f.model.isAuthLoading());
        QCOMPARE(f.model.authErrorMessage(), QString());
        // A cancelled submit keeps what was typed, whereas a successful sign-in clears it.
        QCOMPARE(f.model.email(), kEmail);
        f.model.signOutButtonAction();
        QVERIFY(!f.model.showingSaved());
        test::await(f.model.refreshAccount());
        // The one request is the sign-in at the start, so neither the submit nor the refresh after
        // the reset sent another.
        QCOMPARE(f.tokenRequests(), 1);
    }

    void signOutReportsThroughTheToast_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("signed out") << false;
        QTest::newRow("backend refuses") << true;
    }
    void signOutReportsThroughTheToast()
    {
        QFETCH(bool, fails);
        ModelFixture f;
        f.backend.addUser(kEmail, kPassword);
        f.model.setEmail(kEmail);
        f.model.setPassword(kPassword);
        test::await(f.model.performAuthentication());
        // Queued only after the sign-in, and only for the logout path.
        if (fails)
            f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/logout"),
                                       test::StubResponse::json(QJsonObject{{"msg", "Server unavailable"}}, 500));
        f.model.setSavedMessageDelay(100);
        QSignalSpy shown(&f.model, &SettingsViewModel::showingSavedChanged);
        test::await(f.model.performSignOut());
        QVERIFY(f.model.showingSaved());
        // Compares two booleans: the error prefix must be there when the backend refuses and must
        // be absent when it does not.
        QCOMPARE(f.model.savedMessage().startsWith(QStringLiteral("Error signing out: ")), fails);
        if (!fails)
            QCOMPARE(f.model.savedMessage(), QStringLiteral("Signed out successfully"));
        // A refused sign-out leaves the user signed in, so the expected state equals the fails
        // flag.
        QCOMPARE(f.model.isAuthenticated(), fails);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.showingSaved(), test::waitLimitMs);
        // Two changes in all: the toast going up and coming down again.
        QCOMPARE(shown.size(), 2);
    }

    // An unconfirmed address reads as what it is, not as a wrong password.
    void unconfirmedAddressShowsTheBackendsReason_data()
    {
        // The same reason in two JSON shapes: error_code with msg, or error with
        // error_description. Both must produce the same message.
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("current form") << QJsonObject{{"error_code", "email_not_confirmed"}, {"msg", "Email not confirmed"}};
        QTest::newRow("older form") << QJsonObject{{"error", "invalid_grant"}, {"error_description", "Email not confirmed"}};
    }
    void unconfirmedAddressShowsTheBackendsReason()
    {
        QFETCH(QJsonObject, answer);
        ModelFixture f;
        f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/token"), test::StubResponse::json(answer, 400));
        f.model.setEmail(kEmail);
        f.model.setPassword(kPassword);
        test::await(f.model.performAuthentication());
        QCOMPARE(f.model.authErrorMessage(), QStringLiteral("Email not confirmed"));
        // A failed attempt has to end the loading state too, or the form would stay busy.
        QVERIFY(!f.model.isAuthLoading());

        // A wrong password still reads as one.
        f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/token"),
                                   test::StubResponse::json(QJsonObject{{"error_code", "invalid_credentials"},
                                                                        {"msg", "Invalid login credentials"}},
                                                            400));
        // No field is filled in again, so this second attempt relies on the failed one having left
        // the form as it was.
        test::await(f.model.performAuthentication());
        // Here the backend's "Invalid login credentials" is replaced by the model's own wording,
        // while the unconfirmed address above keeps the backend's text.
        QCOMPARE(f.model.authErrorMessage(), QStringLiteral("Invalid email or password"));
    }
};

CARDORA_TEST(SettingsViewModelTest)
#include "SettingsViewModelTest.moc"
