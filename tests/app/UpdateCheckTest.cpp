/*
 * Tests the update check at three levels. First the app delegate runs against the fixture's fake
 * updater, to see when it refuses a request, starts a check or counts one as ended. Then the real
 * feed updater fetches from a local stub server, with its dialogs and delegate replaced by
 * recorders, so each answer can be followed to its callbacks and its one dialog. Last, the real
 * message box is clicked, with a URL handler in the browser's place. Since results arrive through
 * the event loop, the tests wait with a limit; where nothing should happen, they wait for a later
 * event that does.
 */
#include "AppFixture.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/FeedUpdater.h"
#include "platform/MessageBoxUpdateDialogs.h"
#include "platform/UpdateDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Turns each dialog into one line of text, such as "available 1.2.0 over 1.0.0", so a test can
// compare both which dialog came and what it was given. The page is kept apart and stays empty
// until an update is offered.
class FakeUpdateDialogs final : public UpdateDialogs {
public:
    QStringList shown;
    QUrl downloadPage;
    void showUpToDate(const QString& currentVersion) override { shown.append(QStringLiteral("upToDate ") + currentVersion); }
    void showUpdateAvailable(const QString& version, const QString& currentVersion, const QUrl& page) override
    {
        shown.append(QStringLiteral("available %1 over %2").arg(version, currentVersion));
        downloadPage = page;
    }
    void showCheckFailed(const QString& reason) override { shown.append(QStringLiteral("failed ") + reason); }
};

// Records the delegate's callbacks in order.
class RecordingDelegate final : public UpdaterDelegate {
public:
    QStringList calls;
    void didNotFindUpdate(const std::optional<QString>& error) override
    {
        // "-" stands for no error at all, which keeps it apart from an error with an empty text.
        calls.append(QStringLiteral("noUpdate ") + error.value_or(QStringLiteral("-")));
    }
    void didFindValidUpdate(const QString& version) override { calls.append(QStringLiteral("found ") + version); }
    void didFinishUpdateCycle(CheckKind, const std::optional<QString>& error) override
    {
        // Only whether there was an error is kept. Its wording is checked through the dialogs, and
        // the kind of check is not recorded.
        calls.append(QStringLiteral("finished ") + (error ? QStringLiteral("error") : QStringLiteral("ok")));
    }
};

// A complete feed, of which the tests vary the version and the page. The default page is the one
// feedOutcomes() expects to be handed to the dialog.
QByteArray feed(const QString& version, const QString& url = QStringLiteral("https://cardora.example/download"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), version},
                                     {QStringLiteral("build"), 42},
                                     {QStringLiteral("downloadUrl"), url}})
        .toJson();
}

// Closes every alert box on screen.
void closeBoxes()
{
    // topLevelWidgets() returns a list of its own, so closing boxes does not disturb the loop.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget))
            widget->close();
    }
}
} // namespace

// Stands in for the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class UpdateCheckTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this after each test and each table row, passed or failed, so a box left open by
    // one cannot be found by the next.
    void cleanup() { closeBoxes(); }

    void withoutAnUpdaterTheUserSeesNotReady()
    {
        AppFixture f;
        f.completeOnboarding();
        // Set before the launch, as that is when the app would get its updater.
        f.makeUpdater = false;
        AppDelegate& delegate = f.launch();
        delegate.checkForUpdates();
        // The alert comes on a later turn of the event loop.
        QVERIFY(f.alerts.shown.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.alerts.shown.size(), 1, waitLimitMs);
        const Alert& alert = f.alerts.shown.first();
        QCOMPARE(alert.messageText, QStringLiteral("Update Check Failed"));
        QCOMPARE(alert.informativeText, QStringLiteral("Update checker is not ready. Please try again in a moment."));
        QCOMPARE(alert.style, Alert::Style::Warning);
        QCOMPARE(alert.buttons, QStringList{QStringLiteral("OK")});
    }

    void anUpdaterWithoutFeedIsNotReadyEither()
    {
        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        // Here the updater exists but says it is not ready. The user gets the same text as with no
        // updater, and the last check shows that no check was started.
        f.updater->ready = false;
        delegate.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(f.alerts.shown.size(), 1, waitLimitMs);
        QCOMPARE(f.alerts.shown.first().informativeText,
                 QStringLiteral("Update checker is not ready. Please try again in a moment."));
        QVERIFY(!f.journal.contains(QStringLiteral("updater.check")));
    }

    void anUpdaterThatCannotCheckShowsUnable()
    {
        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        f.updater->canCheck = false;
        delegate.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(f.alerts.shown.size(), 1, waitLimitMs);
        QCOMPARE(f.alerts.shown.first().messageText, QStringLiteral("Update Check Failed"));
        QCOMPARE(f.alerts.shown.first().informativeText, QStringLiteral("Unable to check for updates. Please try again later."));
        // A refused request must not leave the flag set, or later requests would be ignored as if
        // a check were running.
        QVERIFY(!delegate.updaterDelegate()->isCheckingForUpdates);
    }

    void aSecondRequestWhileCheckingIsIgnoredUntilTheCycleEnds()
    {
        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        QAction* item = nullptr;
        for (QAction* action : delegate.menu()->actions()) {
            if (action->text() == QLatin1String("Check for Updates..."))
                item = action;
        }
        QVERIFY(item);
        item->trigger();
        QVERIFY(delegate.updaterDelegate()->isCheckingForUpdates);
        item->trigger();
        // The second click came while the flag was set, so it never reached the updater.
        QCOMPARE(f.journal.count(QStringLiteral("updater.check")), 1);

        // Each of the three reports ends the check.
        using Report = std::function<void(UpdaterDelegate&)>;
        // One entry per callback of the delegate. They are called directly, so that each is shown
        // to end the check alone, without the others that may come with it in a real cycle.
        const QList<Report> reports{
            [](UpdaterDelegate& d) { d.didNotFindUpdate(std::nullopt); },
            [](UpdaterDelegate& d) { d.didFindValidUpdate(QStringLiteral("2.0.0")); },
            [](UpdaterDelegate& d) { d.didFinishUpdateCycle(UpdaterDelegate::CheckKind::userInitiated, QStringLiteral("offline")); },
        };
        int checks = 1;
        // Each round ends the running check, then clicks again, which starts the next one and sets
        // the flag for the following round. The count thus goes 2, 3, 4.
        for (const Report& report : reports) {
            report(*f.updater->delegate);
            QVERIFY(!delegate.updaterDelegate()->isCheckingForUpdates);
            item->trigger();
            QCOMPARE(f.journal.count(QStringLiteral("updater.check")), ++checks);
        }
        // Ignoring a request shows nothing: the later "not ready" alert is the barrier.
        f.updater->ready = false;
        // The loop's last click left a check running, so this alert also shows that readiness is
        // looked at before the running check. Had the ignored click raised an alert, there would
        // be more than one by now.
        delegate.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(f.alerts.shown.size(), 1, waitLimitMs);
        QCOMPARE(f.alerts.shown.first().informativeText,
                 QStringLiteral("Update checker is not ready. Please try again in a moment."));
    }

    // Each row holds the server's answer, the delegate's calls in order and the dialog's text. An
    // empty dialog means that only the "failed " at its start is checked, for failures whose
    // wording is not fixed here. The running version is 1.0.0 throughout.
    void feedOutcomes_data()
    {
        QTest::addColumn<StubResponse>("response");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("dialog");

        QTest::newRow("newer") << StubResponse::text(feed(QStringLiteral("1.2.0")), 200, "application/json")
                               << QStringList{QStringLiteral("found 1.2.0"), QStringLiteral("finished ok")}
                               << QStringLiteral("available 1.2.0 over 1.0.0");
        // Only the third number differs: 1.0.1 against 1.0.0.
        QTest::newRow("newer by the last number")
            << StubResponse::text(feed(QStringLiteral("1.0.1")), 200, "application/json")
            << QStringList{QStringLiteral("found 1.0.1"), QStringLiteral("finished ok")}
            << QStringLiteral("available 1.0.1 over 1.0.0");
        // The feed says 1.0 and the app 1.0.0: a number left out counts as zero, so the two are
        // equal.
        QTest::newRow("same") << StubResponse::text(feed(QStringLiteral("1.0")), 200, "application/json")
                              << QStringList{QStringLiteral("noUpdate -"), QStringLiteral("finished ok")}
                              << QStringLiteral("upToDate 1.0.0");
        // Versions are compared number by number: 0 against 1 settles it, and the 10 that follows
        // no longer matters.
        QTest::newRow("older, though longer as text")
            << StubResponse::text(feed(QStringLiteral("0.10.0")), 200, "application/json")
            << QStringList{QStringLiteral("noUpdate -"), QStringLiteral("finished ok")} << QStringLiteral("upToDate 1.0.0");
        QTest::newRow("not json") << StubResponse::text("<html/>", 200)
                                  << QStringList{QStringLiteral("finished error")}
                                  << QStringLiteral("failed the feed is not a JSON object");
        QTest::newRow("no version") << StubResponse::json(QJsonObject{{QStringLiteral("downloadUrl"), QStringLiteral("https://x.example")}})
                                    << QStringList{QStringLiteral("finished error")}
                                    << QStringLiteral("failed the feed has no \"version\"");
        // The version is newer and the feed well formed, so the page's address alone makes the
        // check fail. No update may be reported as found.
        QTest::newRow("download page not on the web")
            << StubResponse::text(feed(QStringLiteral("9.0"), QStringLiteral("file:///etc/passwd")), 200, "application/json")
            << QStringList{QStringLiteral("finished error")}
            << QStringLiteral("failed the feed has no http(s) \"downloadUrl\"");
        QTest::newRow("server error") << StubResponse::json(QJsonObject{}, 500) << QStringList{QStringLiteral("finished error")}
                                      << QString();
        // Spaces before a JSON object are legal, so without the limit this would be a valid feed
        // offering 9.0. Only its size can make it fail.
        QTest::newRow("too large") << StubResponse::text(QByteArray(FeedUpdater::maxFeedBytes + 1, ' ') + feed(QStringLiteral("9.0")), 200, "application/json")
                                   << QStringList{QStringLiteral("finished error")}
                                   << QStringLiteral("failed the feed is larger than 65536 bytes");
        StubResponse late = StubResponse::text(feed(QStringLiteral("9.0")), 200, "application/json");
        late.hang = true;
        QTest::newRow("no answer") << late << QStringList{QStringLiteral("finished error")} << QString();
        // A byte at a time: no idle limit ever trips, the whole check's does.
        StubResponse trickling = StubResponse::text(feed(QStringLiteral("9.0")), 200, "application/json");
        // At 100 ms a byte, about five bytes arrive within the 500 ms that feedOutcomes() allows,
        // far fewer than the feed has. Yet no gap between bytes comes near that limit.
        trickling.trickleMs = 100;
        QTest::newRow("an answer trickling in") << trickling << QStringList{QStringLiteral("finished error")} << QString();
    }

    void feedOutcomes()
    {
        QFETCH(StubResponse, response);
        QFETCH(QStringList, calls);
        QFETCH(QString, dialog);

        StubHttpServer server;
        server.enqueue("GET", QStringLiteral("/feed.json"), response);
        // The dialogs and the delegate are declared before the updater that is given them, so they
        // are destroyed after it.
        FakeUpdateDialogs dialogs;
        RecordingDelegate delegate;
        FeedUpdater updater(server.url(QStringLiteral("/feed.json")), QStringLiteral("1.0.0"), dialogs);
        // Keeps the two rows that end by time-out short; it must be set before the check starts.
        updater.setTimeoutMs(500);
        updater.setDelegate(&delegate);
        QVERIFY(updater.isReady());
        // Connected before the check, so the signal cannot be missed.
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);

        updater.checkForUpdates();
        QVERIFY(!updater.canCheckForUpdates());
        updater.checkForUpdates(); // ignored while the first runs
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, waitLimitMs);
        QCOMPARE(delegate.calls, calls);
        // Every outcome, good or bad, shows exactly one dialog.
        QCOMPARE(dialogs.shown.size(), 1);
        if (dialog.isEmpty())
            QVERIFY(dialogs.shown.first().startsWith(QStringLiteral("failed ")));
        else
            QCOMPARE(dialogs.shown.first(), dialog);
        if (dialog.startsWith(QStringLiteral("available")))
            QCOMPARE(dialogs.downloadPage, QUrl(QStringLiteral("https://cardora.example/download")));
        // One request in all: the second call, made while the first check ran, sent nothing.
        QCOMPARE(server.requestCount(QStringLiteral("/feed.json")), 1);
        // The updater is free again after a failure as well as after a success.
        QVERIFY(updater.canCheckForUpdates());
    }

    void anUpdaterGoneDuringItsCheckReportsNothing()
    {
        StubHttpServer server;
        StubResponse never = StubResponse::text(feed(QStringLiteral("9.0")), 200, "application/json");
        // The server takes the request and keeps it unanswered, so the check is still open when
        // its updater is destroyed.
        never.held = true;
        server.enqueue("GET", QStringLiteral("/gone.json"), never);
        server.enqueue("GET", QStringLiteral("/feed.json"),
                       StubResponse::text(feed(QStringLiteral("1.0.0")), 200, "application/json"));

        FakeUpdateDialogs dialogs;
        RecordingDelegate goneDelegate;
        // Held by pointer so that it can be destroyed in mid-check, while its dialogs and delegate
        // live on to record anything it might still report.
        auto gone = std::make_unique<FeedUpdater>(server.url(QStringLiteral("/gone.json")), QStringLiteral("1.0.0"), dialogs);
        gone->setTimeoutMs(200);
        gone->setDelegate(&goneDelegate);
        gone->checkForUpdates();
        // Waits until the request has reached the server. Destroying the updater sooner might end
        // the check before it was really under way.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, waitLimitMs);
        gone.reset();
        // The first check has timed out and closed its connection.
        QTRY_VERIFY_WITH_TIMEOUT(server.heldClientGone(), waitLimitMs);

        // A later check that ends after the first one's time-out is the barrier.
        RecordingDelegate delegate;
        FeedUpdater updater(server.url(QStringLiteral("/feed.json")), QStringLiteral("1.0.0"), dialogs);
        updater.setDelegate(&delegate);
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, waitLimitMs);
        QVERIFY(goneDelegate.calls.isEmpty());
        // Both updaters share these dialogs, so a late report from the first would show up as a
        // second entry.
        QCOMPARE(dialogs.shown, QStringList{QStringLiteral("upToDate 1.0.0")});
    }

    void feedUrlMustBeOnTheWeb_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ready");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("file") << QStringLiteral("file:///tmp/feed.json") << false;
        // The scheme alone is not enough: this address has the right one but names no host.
        QTest::newRow("no host") << QStringLiteral("https://") << false;
        QTest::newRow("https") << QStringLiteral("https://cardora.example/feed.json") << true;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8000/feed.json") << true;
    }

    void feedUrlMustBeOnTheWeb()
    {
        QFETCH(QString, url);
        QFETCH(bool, ready);
        FakeUpdateDialogs dialogs;
        FeedUpdater updater{QUrl(url), QStringLiteral("1.0.0"), dialogs};
        QCOMPARE(updater.isReady(), ready);
        // With no check running, being able to check comes down to being ready.
        QCOMPARE(updater.canCheckForUpdates(), ready);
    }

    void downloadButtonOpensTheDownloadPage()
    {
        UrlCatcher handler;
        // Calls for https addresses now go to the slot named "open" and no browser starts. Qt
        // finds the slot by that name at run time, so renaming it would not fail to compile.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &handler, "open");

        MessageBoxUpdateDialogs dialogs;
        dialogs.showUpdateAvailable(QStringLiteral("1.2.0"), QStringLiteral("1.0.0"), QUrl(QStringLiteral("https://cardora.example/download")));
        QMessageBox* box = nullptr;
        // The call above returns with the box still open, so it can be looked up here by its
        // object name. The visibility test passes over a box that is already closed.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("updateAvailable") && widget->isVisible())
                box = qobject_cast<QMessageBox*>(widget);
        }
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Cardora 1.2.0 Is Available"));
        auto* button = box->findChild<QPushButton*>(QStringLiteral("openDownloadPage"));
        QVERIFY(button);
        button->click();
        // click() runs the button's handlers before it returns, so no waiting is needed.
        QCOMPARE(handler.opened, QList<QUrl>{QUrl(QStringLiteral("https://cardora.example/download"))});
        // The handler is registered for the whole process, while the catcher lives only in this
        // test.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
};

CARDORA_TEST(UpdateCheckTest)
#include "UpdateCheckTest.moc"
