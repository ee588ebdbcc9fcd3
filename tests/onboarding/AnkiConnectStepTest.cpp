/*
 * Checks the onboarding page that explains AnkiConnect, copies its add-on code and tests the
 * connection, with a stub server in place of Anki. The stub answers with success unless a test
 * queues another reply; after a failed reply, a fake process directory decides which message the
 * page shows. Results reach the page, the view model and, after a test the user started, the
 * defaults store. Each test builds its own parts and declares the page after them, so it is
 * destroyed before the objects it was given.
 */
#include "FakePasteboard.h"
#include "StepFixture.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "anki/AnkiConnectService.h"
#include "controls/ChromelessButton.h"
#include "onboarding/AnkiConnectStep.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// Blocks the page scheduled, run by the test when it wants.
struct RecordingScheduler {
    struct Pending {
        int ms;
        std::function<void()> block;
    };
    // Shared with the function that scheduler() hands out, so the list stays alive for as long as
    // either side needs it.
    std::shared_ptr<QList<Pending>> pending = std::make_shared<QList<Pending>>();

    AnkiConnectStep::Scheduler scheduler() const
    {
        // The QObject argument is dropped. A timer bound to it would be cancelled with the object,
        // but a block recorded here can still be run after the page is gone, which the copy test
        // uses.
        return [list = pending](int ms, QObject*, std::function<void()> block) { list->append({ms, std::move(block)}); };
    }
    // Runs blocks in the order they were scheduled, whatever their delays. The list must not be
    // empty.
    void runFirst()
    {
        // The entry leaves the list before it runs, so a block that schedules another one can
        // append without disturbing it.
        Pending next = pending->takeFirst();
        next.block();
    }
};

// A stand-in for /proc with or without an Anki process.
struct FakeProcesses {
    QTemporaryDir dir;
    // Without Anki the directory stays empty. With it, there is one numbered directory holding a
    // cmdline file, the layout /proc uses for a process.
    explicit FakeProcesses(bool ankiRunning)
    {
        if (!ankiRunning)
            return;
        // QFile does not create missing directories, so this must come before the open.
        QDir().mkpath(dir.filePath(QStringLiteral("4242")));
        QFile cmdline(dir.filePath(QStringLiteral("4242/cmdline")));
        // "/usr/bin/anki" is 13 characters, and the closing zero byte makes 14. The length is
        // given explicitly because the zero, which ends an argument in /proc, would otherwise be
        // taken for the end of the string and not written.
        if (cmdline.open(QIODevice::WriteOnly))
            cmdline.write(QByteArray("/usr/bin/anki\0", 14));
    }
};

ChromelessButton* button(const QWidget& page, const char* name)
{
    return page.findChild<ChromelessButton*>(QLatin1String(name));
}

} // namespace

class AnkiConnectStepTest : public QObject {
    Q_OBJECT
private slots:
    void instructionsWordForWord()
    {
        StepFixture f;
        StubAnkiConnect anki;
        FakePasteboard pasteboard;
        AnkiConnectStep page(*f.viewModel, AnkiConnectService(anki.url()), pasteboard, *f.defaults);
        // Showing the page also starts a quiet connection check, which the stub would answer with
        // success. Nothing below waits on the event loop before the instructions are compared, so
        // that answer cannot switch the panel early.
        page.show();
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("ankiInstructions"))->isVisible());
        QVERIFY(!page.findChild<QWidget*>(QStringLiteral("ankiSuccess"))->isVisible());
        const QStringList shown = StepFixture::visibleTexts(&page);
        for (const QString& text :
             {QStringLiteral("Connect to Anki"),
              QStringLiteral("Cardora requires AnkiConnect to communicate with Anki. Follow these steps to set it up."),
              QStringLiteral("Make sure Anki is running"), QStringLiteral("Install AnkiConnect add-on"),
              QStringLiteral("In Anki, go to Tools → Add-ons → Get Add-ons..."), QStringLiteral("2055492159"),
              QStringLiteral("Restart Anki"),
              QStringLiteral("After installing, restart Anki for the changes to take effect"),
              QStringLiteral("Test the connection")})
            QVERIFY2(shown.contains(text), qPrintable(text));
        QCOMPARE(button(page, "copyCodeButton")->text(), QStringLiteral("Copy"));
        QCOMPARE(button(page, "copyCodeButton")->symbol(), QStringLiteral("doc.on.doc"));
        QCOMPARE(button(page, "testConnectionButton")->text(), QStringLiteral("Test Connection"));
        QCOMPARE(button(page, "testConnectionButton")->symbol(), QStringLiteral("link"));
        QVERIFY(!page.findChild<QLabel*>(QStringLiteral("connectionError"))->isVisible());

        // Changes the view model, not the page: the success panel has to follow the flag, whoever
        // sets it.
        f.viewModel->setAnkiConnected(true);
        QVERIFY(!page.findChild<QWidget*>(QStringLiteral("ankiInstructions"))->isVisible());
        QCOMPARE(StepFixture::labelText(&page, QStringLiteral("successTitle")), QStringLiteral("Connected to Anki"));
        QCOMPARE(StepFixture::labelText(&page, QStringLiteral("successMessage")),
                 QStringLiteral("Cardora is successfully connected to Anki and ready to create cards."));
    }

    void copyPutsTheCodeOnTheClipboardForTwoSeconds()
    {
        StepFixture f;
        StubAnkiConnect anki;
        FakePasteboard pasteboard;
        // Puts other text on the clipboard first, so the check after the click proves that the old
        // content was replaced.
        pasteboard.setTextFromOutside(QStringLiteral("something else"));
        RecordingScheduler timers;
        auto page = std::make_unique<AnkiConnectStep>(*f.viewModel, AnkiConnectService(anki.url()), pasteboard,
                                                      *f.defaults);
        // Has to be set before the click, or the reset would go to a real timer and not into the
        // list.
        page->setScheduler(timers.scheduler());
        page->show();

        QTest::mouseClick(button(*page, "copyCodeButton"), Qt::LeftButton);
        QCOMPARE(pasteboard.current.text(), std::optional<QString>(QStringLiteral("2055492159")));
        // The code is offered in a single format, plain text.
        QCOMPARE(pasteboard.current.formats.size(), 1);
        QVERIFY(page->showCopiedFeedback());
        QCOMPARE(button(*page, "copyCodeButton")->text(), QStringLiteral("Copied!"));
        QCOMPARE(button(*page, "copyCodeButton")->symbol(), QStringLiteral("checkmark"));
        QCOMPARE(timers.pending->size(), 1);
        QCOMPARE(timers.pending->first().ms, 2000);

        // A second press schedules its own reset; the first one still ends the feedback.
        page->copyCode();
        QCOMPARE(timers.pending->size(), 2);
        // The list holds the resets of both presses. This runs the one from the first press, and
        // the feedback ends although the second press came later.
        timers.runFirst();
        QVERIFY(!page->showCopiedFeedback());
        QCOMPARE(button(*page, "copyCodeButton")->text(), QStringLiteral("Copy"));

        // The last reset comes after the page is gone: it touches nothing.
        page.reset();
        // The reset of the second press is still in the list. The recorder does not cancel it with
        // the page, so the block itself has to notice that the page is gone.
        timers.runFirst();
    }

    // Keeps the page's own scheduler, so this test takes real time: the delay is the 2000 ms seen
    // above, and waitLimitMs has to be longer than that.
    void copiedFeedbackEndsByItself()
    {
        StepFixture f;
        StubAnkiConnect anki;
        FakePasteboard pasteboard;
        AnkiConnectStep page(*f.viewModel, AnkiConnectService(anki.url()), pasteboard, *f.defaults);
        page.copyCode();
        QVERIFY(page.showCopiedFeedback());
        QTRY_VERIFY_WITH_TIMEOUT(!page.showCopiedFeedback(), waitLimitMs);
    }

    void testConnectionOutcomes_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("ankiRunning");
        QTest::addColumn<QString>("error");
        // Anki is not listed as running here, yet the test succeeds: a good answer is enough, and
        // the processes matter only after a failure.
        QTest::newRow("connected") << true << false << QString();
        QTest::newRow("Anki not running") << false << false
                                          << "Anki is not running. Please start Anki and try again.";
        QTest::newRow("AnkiConnect not installed")
            << false << true << "AnkiConnect not installed. Please install it using the code above.";
    }
    void testConnectionOutcomes()
    {
        QFETCH(bool, answers);
        QFETCH(bool, ankiRunning);
        QFETCH(QString, error);
        StepFixture f;
        StubAnkiConnect anki;
        FakeProcesses processes(ankiRunning);
        // An empty reply with status 500 makes the connection fail. Whether the message then
        // speaks of Anki or of the add-on depends on the process directory.
        if (!answers)
            anki.server().enqueue("POST", QStringLiteral("/"), StubResponse::empty(500));
        FakePasteboard pasteboard;
        AnkiConnectService service(anki.url());
        // Points the search at the fake directory, so the result does not depend on whether Anki
        // runs on the machine. It is set before the page gets the service.
        service.setProcessRoot(processes.dir.path());
        AnkiConnectStep page(*f.viewModel, service, pasteboard, *f.defaults);
        page.show();

        QTest::mouseClick(button(page, "testConnectionButton"), Qt::LeftButton);
        // Read before any wait: the click itself must switch the button to its busy state.
        QVERIFY(page.isTestingConnection());
        QCOMPARE(button(page, "testConnectionButton")->text(), QStringLiteral("Testing..."));
        QVERIFY(button(page, "testConnectionButton")->isBusy());
        QVERIFY(!button(page, "testConnectionButton")->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(!page.isTestingConnection(), waitLimitMs);
        QVERIFY(button(page, "testConnectionButton")->isEnabled());
        QCOMPARE(button(page, "testConnectionButton")->text(), QStringLiteral("Test Connection"));
        // No error and an empty text compare as equal here, which lets the "connected" row leave
        // its error empty.
        QCOMPARE(page.connectionError().value_or(QString()), error);
        QCOMPARE(f.viewModel->ankiConnected(), answers);
        // Only a successful test writes the key.
        QCOMPARE(f.defaults->contains(QStringLiteral("ankiConnected")), answers);
        // A missing key also reads as false, so this check alone could not tell a key never
        // written from one written as false; contains() above does.
        QCOMPARE(f.defaults->boolValue(QStringLiteral("ankiConnected")), answers);
        QCOMPARE(f.log.count(QStringLiteral("✅ AnkiConnect connection successful")), answers ? 1 : 0);
        if (answers) {
            QVERIFY(page.findChild<QWidget*>(QStringLiteral("ankiSuccess"))->isVisible());
        } else {
            QCOMPARE(StepFixture::labelText(&page, QStringLiteral("connectionError")), error);
            QVERIFY(page.findChild<QLabel*>(QStringLiteral("connectionError"))->isVisible());
        }
    }

    void anotherTestClearsTheOldMessageAtOnce()
    {
        StepFixture f;
        StubAnkiConnect anki;
        FakeProcesses processes(false);
        // Queues one failure. The first test uses it up, and the second gets the stub's normal
        // answer.
        anki.server().enqueue("POST", QStringLiteral("/"), StubResponse::empty(500));
        FakePasteboard pasteboard;
        AnkiConnectService service(anki.url());
        service.setProcessRoot(processes.dir.path());
        AnkiConnectStep page(*f.viewModel, service, pasteboard, *f.defaults);
        // The page is never shown in this test, so no quiet check can take the queued failure.
        page.testConnection();
        QTRY_VERIFY_WITH_TIMEOUT(page.connectionError().has_value(), waitLimitMs);

        page.testConnection();
        // Read before the second answer can arrive: the old message goes when the test starts, not
        // when it ends.
        QVERIFY(!page.connectionError());
        // isVisible() would be false for any child of a page that is not shown, so the label is
        // asked about its state relative to the page.
        QVERIFY(!page.findChild<QLabel*>(QStringLiteral("connectionError"))->isVisibleTo(&page));
        QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->ankiConnected(), waitLimitMs);
        QVERIFY(!page.connectionError());
    }

    // The test is not cancelled with the page: its success still reaches
    // the view model and the store.
    void testFinishingAfterThePageIsGone()
    {
        StepFixture f;
        StubAnkiConnect anki;
        StubResponse late = StubResponse::json(QJsonObject{{"result", 6}, {"error", QJsonValue()}});
        // The server keeps a held reply back until releaseHeld(), which lets the test choose the
        // moment the answer arrives.
        late.held = true;
        anki.server().enqueue("POST", QStringLiteral("/"), late);
        FakePasteboard pasteboard;
        auto page = std::make_unique<AnkiConnectStep>(*f.viewModel, AnkiConnectService(anki.url()), pasteboard,
                                                      *f.defaults);
        page->testConnection();
        // Waits until the request has reached the server. Destroying the page earlier would not
        // prove that a request already sent survives it.
        QTRY_COMPARE_WITH_TIMEOUT(anki.server().heldCount(), 1, waitLimitMs);
        page.reset();
        QCOMPARE(anki.server().releaseHeld(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->ankiConnected(), waitLimitMs);
        QVERIFY(f.defaults->boolValue(QStringLiteral("ankiConnected")));
    }

    // Each showing asks Anki quietly: connected shows the success panel by
    // itself, without writing the key.
    void showingChecksTheConnection()
    {
        StubAnkiConnect anki;
        OnboardingViewModel::Services services;
        services.anki = std::make_shared<AnkiConnectService>(anki.url());
        // The view model gets a service of its own and asks Anki as well. Waiting for its result
        // keeps that request out of the count taken below.
        StepFixture f(true, services);
        QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->ankiConnected(), waitLimitMs);
        // Cleared so that the next change to true can come from the page's check.
        f.viewModel->setAnkiConnected(false);
        const qsizetype asked = anki.actions().count(QStringLiteral("version"));
        FakePasteboard pasteboard;
        AnkiConnectStep page(*f.viewModel, AnkiConnectService(anki.url()), pasteboard, *f.defaults);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->ankiConnected(), waitLimitMs);
        // Compares with the count before the page existed: one showing must send exactly one
        // version request.
        QCOMPARE(anki.actions().count(QStringLiteral("version")), asked + 1);
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("ankiSuccess"))->isVisible());
        // The quiet check sets the view model but leaves the store alone, unlike testConnection(),
        // which writes the key on success.
        QVERIFY(!f.defaults->contains(QStringLiteral("ankiConnected")));
        QVERIFY(!page.connectionError());
    }
};

CARDORA_TEST(AnkiConnectStepTest)

#include "AnkiConnectStepTest.moc"
