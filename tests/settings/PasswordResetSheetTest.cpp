/*
 * Drives the password reset sheet the way a user would, against a stub backend. Except in the last
 * test, the sheet is opened by a click on the settings view's account page, and its widgets are
 * then compared with the view model. The address, the success message and the presented flag live
 * outside the sheet and reach it through bindings, so they outlast it; the error and the loading
 * state go with the sheet. Clicks take effect at once while answers need the event loop, so the
 * tests check directly after a click and wait with a timeout for the rest.
 */
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "SettingsFixture.h"

#include "account/PasswordResetSheet.h"
#include "account/SupabaseService.h"
#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "settings/SettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace cardora;

namespace {

// The base is complete, with the account page selected, before this constructor shows the view, so
// open() finds its button on the current page.
struct Fixture : test::SettingsFixture {
    Fixture() { view.show(); }

    // The click is handled before mouseClick returns, so the view can be asked for its sheet right
    // away. The pointer dangles once a closed sheet is deleted; tests that close one watch it
    // through a QPointer.
    PasswordResetSheet* open()
    {
        QTest::mouseClick(view.findChild<ChromelessButton*>(QStringLiteral("forgotPasswordButton")), Qt::LeftButton);
        return view.passwordResetSheet();
    }
    static QLineEdit* field(PasswordResetSheet* sheet) { return sheet->findChild<QLineEdit*>(QStringLiteral("resetEmailField")); }
    static ChromelessButton* send(PasswordResetSheet* sheet)
    {
        return sheet->findChild<ChromelessButton*>(QStringLiteral("sendResetLinkButton"));
    }
    static QLabel* line(PasswordResetSheet* sheet, const char* name)
    {
        return sheet->findChild<QLabel*>(QLatin1String(name));
    }
    // isVisibleTo asks whether the line would show if the sheet did. It therefore also works for a
    // sheet that was never shown, as in the last test, where isVisible() would be false for both
    // lines.
    static bool shows(PasswordResetSheet* sheet, const char* name) { return line(sheet, name)->isVisibleTo(sheet); }
    // Counts the reset requests the stub has received, so a barrier sent through the same endpoint
    // would raise it by one.
    int recoverRequests() { return backend.server().requestCount(QStringLiteral("/auth/v1/recover")); }
};

} // namespace

class PasswordResetSheetTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    // The rule is the presence of an @ and nothing more: "ada@example" and a lone "@" both enable
    // Send, with no dot, name or domain asked for.
    void sendNeedsAnAtSign_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no at sign") << "ada.example.com" << false;
        QTest::newRow("at sign without dot") << "ada@example" << true;
        QTest::newRow("only an at sign") << "@" << true;
    }
    void sendNeedsAnAtSign()
    {
        QFETCH(QString, email);
        QFETCH(bool, enabled);
        Fixture f;
        PasswordResetSheet* sheet = f.open();
        QVERIFY(sheet);
        QVERIFY(f.model.showingResetPassword());
        QCOMPARE(sheet->size(), QSize(380, 320));
        QCOMPARE(sheet->windowType(), Qt::Dialog);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QTest::keyClicks(Fixture::field(sheet), email);
        // Typing alone writes the address through to the model; no send is needed for it to be
        // kept.
        QCOMPARE(f.model.resetEmail(), email);
        QCOMPARE(Fixture::send(sheet)->isEnabled(), enabled);
        QCOMPARE(Fixture::send(sheet)->fillColor(), enabled ? QColor(Qt::black) : QColor(0x8E, 0x8E, 0x93));
        // Return in the field never sends.
        QTest::keyClick(Fixture::field(sheet), Qt::Key_Return);
        // The barrier goes through sign-in, since the default one is itself a reset request and
        // would make the count below 1 instead of 0. The rows with an enabled Send give this check
        // its force: there a Return could have sent.
        f.waitForBackendBarrier(QStringLiteral("token"));
        QCOMPARE(f.recoverRequests(), 0);
        QVERIFY(!sheet->isLoading());
    }

    void successStaysOpenWithTheGreenLine()
    {
        Fixture f;
        PasswordResetSheet* sheet = f.open();
        // The leading space has to reach the backend as typed: recoveryEmails() below is compared
        // with the untrimmed address.
        QTest::keyClicks(Fixture::field(sheet), QStringLiteral(" ada@example.com"));
        QTest::mouseClick(Fixture::send(sheet), Qt::LeftButton);
        // Checked without a wait: loading has to begin within the click, so that a second click
        // meets a disabled button.
        QVERIFY(sheet->isLoading());
        QVERIFY(Fixture::send(sheet)->isBusy());
        QVERIFY(!Fixture::send(sheet)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), test::waitLimitMs);
        QCOMPARE(f.backend.recoveryEmails(), QStringList{QStringLiteral(" ada@example.com")});
        QVERIFY(Fixture::shows(sheet, "resetSuccessLine"));
        QCOMPARE(Fixture::line(sheet, "resetSuccessLine")->text(), QStringLiteral("Reset link sent! Check your email."));
        QVERIFY(!Fixture::shows(sheet, "resetErrorLine"));
        QVERIFY(Fixture::send(sheet)->isEnabled());
        QVERIFY(f.model.showingResetPassword());
        QCOMPARE(f.view.passwordResetSheet(), sheet);
    }

    void failureShowsTheErrorAndSendingAgainClearsBothLines()
    {
        Fixture f;
        // Set before the sheet opens, so the success line has to come from the model and not from
        // a send by this sheet.
        f.model.setResetMessage(QStringLiteral("Reset link sent! Check your email."));
        PasswordResetSheet* sheet = f.open();
        QVERIFY(Fixture::shows(sheet, "resetSuccessLine"));
        // Queued for one request: the first send takes this failure, the second gets the stub's
        // ordinary success.
        f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/recover"),
                                   test::StubResponse::json(QJsonObject{{"msg", "Mail server down"}}, 500));
        QTest::keyClicks(Fixture::field(sheet), QStringLiteral("ada@example.com"));
        QTest::mouseClick(Fixture::send(sheet), Qt::LeftButton);
        // Both the line and the model's message have to be cleared within the click, before the
        // answer comes.
        QVERIFY(!Fixture::shows(sheet, "resetSuccessLine"));
        QCOMPARE(f.model.resetMessage(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), test::waitLimitMs);
        QVERIFY(sheet->errorMessage().startsWith(QStringLiteral("Network error: ")));
        QVERIFY(Fixture::shows(sheet, "resetErrorLine"));
        // As plain text, a < or & in the error shows as itself instead of being read as markup.
        QCOMPARE(Fixture::line(sheet, "resetErrorLine")->textFormat(), Qt::PlainText);
        QCOMPARE(Fixture::field(sheet)->text(), QStringLiteral("ada@example.com"));

        QTest::mouseClick(Fixture::send(sheet), Qt::LeftButton);
        QCOMPARE(sheet->errorMessage(), QString());
        QVERIFY(!Fixture::shows(sheet, "resetErrorLine"));
        QTRY_VERIFY_WITH_TIMEOUT(Fixture::shows(sheet, "resetSuccessLine"), test::waitLimitMs);
    }

    // The address survives because the model keeps it; the error goes with the sheet that held it.
    void reopeningKeepsAddressAndSuccessButNotTheError()
    {
        Fixture f;
        PasswordResetSheet* sheet = f.open();
        QTest::keyClicks(Fixture::field(sheet), QStringLiteral("ada@example.com"));
        QTest::mouseClick(Fixture::send(sheet), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), test::waitLimitMs);
        f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/recover"),
                                   test::StubResponse::json(QJsonObject{{"msg", "Too many"}}, 500));
        QTest::mouseClick(Fixture::send(sheet), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->errorMessage().isEmpty(), test::waitLimitMs);

        // Taken before the click, while the sheet surely exists. The view forgets the sheet at
        // once, but the object goes later, from the event loop, hence the wait on this pointer
        // below.
        QPointer<PasswordResetSheet> first(sheet);
        QTest::mouseClick(sheet->findChild<ChromelessButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(!f.model.showingResetPassword());
        QVERIFY(!f.view.passwordResetSheet());
        QTRY_VERIFY_WITH_TIMEOUT(!first, test::waitLimitMs);

        PasswordResetSheet* again = f.open();
        QVERIFY(again);
        QCOMPARE(Fixture::field(again)->text(), QStringLiteral("ada@example.com"));
        QVERIFY(!Fixture::shows(again, "resetErrorLine"));
        QVERIFY(!again->isLoading());
    }

    void requestRunningWhenClosedStillReportsItsSuccess()
    {
        Fixture f;
        auto slow = test::StubResponse::json(QJsonObject{});
        // A held answer keeps the request open until releaseHeld(), so the sheet can go while it
        // runs.
        slow.held = true;
        f.backend.server().enqueue("POST", QStringLiteral("/auth/v1/recover"), slow);
        PasswordResetSheet* sheet = f.open();
        QTest::keyClicks(Fixture::field(sheet), QStringLiteral("ada@example.com"));
        QTest::mouseClick(Fixture::send(sheet), Qt::LeftButton);
        QPointer<PasswordResetSheet> guard(sheet);
        // The request must have arrived before the answer is released; otherwise releaseHeld()
        // could find nothing and return 0.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.server().heldCount(), 1, test::waitLimitMs);
        sheet->reject(); // closed by the window system
        QVERIFY(!f.model.showingResetPassword());
        // With the sheet destroyed before the release, the message has to reach the model by a
        // path that does not need the sheet.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, test::waitLimitMs);
        QCOMPARE(f.backend.server().releaseHeld(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.model.resetMessage(), QStringLiteral("Reset link sent! Check your email."), test::waitLimitMs);
        PasswordResetSheet* again = f.open();
        QVERIFY(Fixture::shows(again, "resetSuccessLine"));
    }

    // A gone account service means cancelled: nothing is sent through any
    // other service, no error and no success line appear.
    void aServiceThatHasGoneCancelsTheRequest()
    {
        test::TempEnvironment env;
        test::StubBackend backend;
        // Without a parent or smart pointer, the service is the test's own to delete while the
        // sheet lives.
        auto* service = new SupabaseService(backend.url(), backend.anonKey(),
                                            std::make_shared<test::FakeSecretStore>(), env.appData(), nullptr);
        // The bindings capture these three by reference, so they are declared before the sheet and
        // outlive it. The message starts filled so that the test can see the send clear it.
        QString email = QStringLiteral("ada@example.com");
        QString message = QStringLiteral("Reset link sent! Check your email.");
        bool presented = true;
        PasswordResetSheet sheet(Binding<QString>{[&email] { return email; }, [&email](const QString& v) { email = v; }},
                                 Binding<QString>{[&message] { return message; },
                                                  [&message](const QString& v) { message = v; }},
                                 Binding<bool>{[&presented] { return presented; },
                                               [&presented](const bool& v) { presented = v; }},
                                 *service);
        delete service;
        QTest::mouseClick(Fixture::send(&sheet), Qt::LeftButton);
        // No wait here: with the service gone, the send has to end within the click and leave the
        // sheet idle.
        QVERIFY(!sheet.isLoading());
        QCOMPARE(sheet.errorMessage(), QString());
        QVERIFY(!Fixture::shows(&sheet, "resetErrorLine"));
        QCOMPARE(message, QString());
        QVERIFY(Fixture::send(&sheet)->isEnabled());
        QVERIFY(presented);
        QCOMPARE(backend.server().requestCount(), 0);
    }
};

CARDORA_TEST(PasswordResetSheetTest)
#include "PasswordResetSheetTest.moc"
