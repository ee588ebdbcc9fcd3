#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "app/SingleInstanceLock.h"
#include "settings/SettingsView.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
const QString noticeTitle = QStringLiteral("Cardora Already Running");

// The user reads the refused copy's notice, which has the focus, and
// presses Return.
void answerNotice(const CardoraProcess& copy)
{
    QString notice;
    QTRY_VERIFY2_WITH_TIMEOUT(!(notice = desktop::visibleWindowsNamed(noticeTitle).value(0)).isEmpty(),
                              qPrintable(copy.lines().join(u'\n')), waitLimitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(desktop::activeWindow() == notice,
                              qPrintable(QStringLiteral("the notice %1; the active window %2")
                                             .arg(desktop::describeWindow(notice),
                                                  desktop::describeWindow(desktop::activeWindow()))),
                              waitLimitMs);
    desktop::pressKeys(QStringLiteral("Return"));
}

// Every folder and file under root whose top-level name matches, with what
// a write would change: size, time, permissions and bytes.
QMap<QString, QString> filesUnder(const QString& root, const QString& topLevelPattern = QStringLiteral("*"))
{
    QMap<QString, QString> files;
    const QDir base(root);
    const QStringList entries = base.entryList({topLevelPattern}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QStringList paths{base.filePath(entry)};
        QDirIterator below(base.filePath(entry), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (below.hasNext())
            paths.append(below.next());
        for (const QString& path : paths) {
            const QFileInfo info(path);
            QString state = QStringLiteral("mode %1, modified %2")
                                .arg(int(info.permissions()), 0, 16)
                                .arg(info.lastModified().toMSecsSinceEpoch());
            if (info.isFile()) {
                QFile file(path);
                const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
                state += QStringLiteral(" %1 bytes, sha1 %2")
                             .arg(bytes.size())
                             .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
            }
            files.insert(base.relativeFilePath(path), state);
        }
    }
    return files;
}

// What the user keeps of Cardora: its data, its settings, its caches.
QMap<QString, QString> usersFiles(const CardoraSandbox& sandbox)
{
    QMap<QString, QString> files;
    const auto add = [&files](const QString& label, const QString& folder, const QString& pattern) {
        const QMap<QString, QString> under = filesUnder(folder, pattern);
        for (auto it = under.cbegin(); it != under.cend(); ++it)
            files.insert(label + it.key(), it.value());
    };
    add(QStringLiteral("data/"), sandbox.dataHome(), QStringLiteral("*"));
    add(QStringLiteral("config/"), sandbox.configHome(), QStringLiteral("*"));
    add(QStringLiteral("cache/"), sandbox.cacheHome(), QStringLiteral("Cardora*"));
    return files;
}

// Each path that differs, with its state before and after.
QStringList differences(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList changed;
    QStringList paths = before.keys() + after.keys();
    paths.removeDuplicates();
    for (const QString& path : paths) {
        const QString was = before.value(path, QStringLiteral("none"));
        const QString is = after.value(path, QStringLiteral("none"));
        if (was != is)
            changed.append(QStringLiteral("%1: %2 -> %3").arg(path, was, is));
    }
    return changed;
}
} // namespace

class SingleInstanceE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void secondCopyShowsTheAlertAndExitsWhileTheFirstKeepsRunning()
    {
        CardoraSandbox sandbox;
        const auto first = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(first->hasLaunched(), waitLimitMs);
        // A first launch opens the onboarding half a second after it is
        // done. The user works in it when starting Cardora again: a notice
        // shown before it opened would lose the keyboard to it, as to any
        // window opened later.
        QString onboarding;
        QTRY_VERIFY_WITH_TIMEOUT(!(onboarding = desktop::visibleWindowsNamed(SettingsView::windowTitle).value(0)).isEmpty(),
                                 waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), onboarding, waitLimitMs);

        const auto second = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(!desktop::visibleWindowsNamed(noticeTitle).isEmpty(), waitLimitMs);
        QVERIFY(second->isRunning());
        // Nothing of the launch runs in the refused copy. Its lines come
        // through a pipe, later than its window may show.
        QTRY_VERIFY_WITH_TIMEOUT(second->hasLine(QStringLiteral("Another instance of Cardora is already running")),
                                 waitLimitMs);
        QVERIFY(!second->hasLine(QStringLiteral("Initializing App Coordinator")));
        QVERIFY(!second->hasLaunched());

        // It stays until the user has read the alert.
        answerNotice(*second);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(second->hasExited(), waitLimitMs);
        QVERIFY2(second->exitCode() == 0, qPrintable(second->standardError().right(4000)));

        // The first copy goes on, still holding the lock under its own id.
        QVERIFY(first->isRunning());
        QVERIFY(!first->hasLine(QStringLiteral("terminating")));
        QFile lock(sandbox.runtimeDirectory() + QStringLiteral("/cardora.lock"));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readLine().trimmed().toLongLong(), first->processId());

        // A copy started after the first was killed takes the stale lock over.
        const qint64 crashed = first->processId();
        QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-KILL"), QString::number(crashed)});
        QTRY_VERIFY_WITH_TIMEOUT(first->hasExited(), waitLimitMs);
        const auto third = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(third->hasLaunched(), waitLimitMs);
        QVERIFY(third->isRunning());
    }

    void refusedCopyLeavesTheAccountTheNetworkAndTheFilesAlone_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<qint64>("sessionLifetime"); // seconds; negative: expired
        QTest::addColumn<bool>("onboarded");

        QTest::newRow("returning user, signed in") << true << qint64(3600) << true;
        // A session that needs its refresh at once would spend the token.
        QTest::newRow("stored session expired") << true << qint64(-60) << true;
        QTest::newRow("nothing stored yet") << false << qint64(0) << false;
    }

    void refusedCopyLeavesTheAccountTheNetworkAndTheFilesAlone()
    {
        QFETCH(bool, signedIn);
        QFETCH(qint64, sessionLifetime);
        QFETCH(bool, onboarded);

        CardoraSandbox sandbox;
        if (signedIn)
            sandbox.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"), sessionLifetime);
        if (onboarded)
            sandbox.completeOnboarding();
        // The running copy, as far as the lock tells: this test holds it.
        SingleInstanceLock running(sandbox.runtimeDirectory() + QStringLiteral("/cardora.lock"));
        QVERIFY(running.tryAcquire());
        const QMap<QString, QString> before = usersFiles(sandbox);

        const auto second = sandbox.start();
        answerNotice(*second);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(second->hasExited(), qPrintable(second->lines().join(u'\n')), waitLimitMs);
        // Its lines come through a pipe, after its notice may show: all of
        // them are there once it has ended.
        QVERIFY(second->hasLine(QStringLiteral("Another instance of Cardora is already running")));
        QVERIFY(second->hasLine(QStringLiteral("PID: %1").arg(QCoreApplication::applicationPid())));
        QVERIFY2(second->exitCode() == 0, qPrintable(second->standardError().right(4000)));
        QVERIFY(!second->hasLaunched());

        // Barrier: a request of the test's own, made after the copy is gone,
        // is answered after anything the copy had sent.
        const QString barrier = QStringLiteral("/barrier");
        sandbox.backend.server().route("GET", barrier, StubResponse::empty(204));
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(sandbox.backend.server().url(barrier)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), waitLimitMs);
        QStringList paths;
        for (const StubRequest& request : sandbox.backend.server().requests())
            paths.append(QString::fromLatin1(request.method) + u' ' + request.path);
        QCOMPARE(paths.join(QStringLiteral(", ")), QStringLiteral("GET ") + barrier);
        QCOMPARE(sandbox.backend.refreshCount(), 0);

        // No file of the user's was written, the stored session included.
        const QStringList written = differences(before, usersFiles(sandbox));
        QVERIFY2(written.isEmpty(), qPrintable(written.join(u'\n')));
    }
};

CARDORA_TEST(SingleInstanceE2eTest)
#include "SingleInstanceE2eTest.moc"
