// Not built yet (not a .cpp): it fails on the current code, usually on the
// second click, which opens no menu when it follows the Escape that closed
// the first. Rename to .cpp once the tray is mended.
#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "TestRegistry.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// Menus are override-redirect windows: the window manager leaves them be.
bool isOverrideRedirect(const QString& window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).contains(QLatin1String("Override Redirect State: yes"));
}

QStringList visibleCardoraWindows()
{
    return desktop::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                             QStringLiteral("^cardora$")})
        .split(u'\n', Qt::SkipEmptyParts);
}

// Cardora's icon in the tray: its small window docked in the tray host.
std::optional<QRect> trayIcon()
{
    for (const QString& window : visibleCardoraWindows()) {
        const std::optional<QRect> frame = desktop::windowGeometry(window);
        if (frame && frame->width() <= 48 && frame->height() <= 48)
            return frame;
    }
    return std::nullopt;
}

// The tray menu: a shown menu window larger than the icon.
bool trayMenuShown()
{
    for (const QString& window : visibleCardoraWindows()) {
        const std::optional<QRect> frame = desktop::windowGeometry(window);
        if (frame && frame->height() > 48 && isOverrideRedirect(window))
            return true;
    }
    return false;
}

// Every shown window of cardora with its frame, for failure messages.
QString describeWindows()
{
    QStringList lines;
    for (const QString& window : visibleCardoraWindows()) {
        const std::optional<QRect> frame = desktop::windowGeometry(window);
        QString line = window;
        if (frame)
            line += QStringLiteral(" %1,%2 %3x%4").arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height());
        if (isOverrideRedirect(window))
            line += QStringLiteral(" override-redirect");
        lines << line;
    }
    return lines.join(QStringLiteral("; "));
}

// A system tray host at the top of the screen, as a panel offers one.
class TrayHost {
public:
    TrayHost()
    {
        m_process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                   QStringLiteral("right"), QStringLiteral("--widthtype"),
                                                   QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200"),
                                                   QStringLiteral("--height"), QStringLiteral("24")});
    }
    ~TrayHost()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() { return m_process.waitForStarted(5000); }
    // Its panel is up (it owns the tray selection before it maps the panel).
    static bool ready()
    {
        return !desktop::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                  QStringLiteral("^trayer$")})
                    .isEmpty();
    }

private:
    QProcess m_process;
};

} // namespace

class TrayMenuE2eTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under tests/support/run-x11");
        QVERIFY(QFile::exists(QStringLiteral(CARDORA_BINARY)));
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            QSKIP("no tray host (trayer) installed: scripts/install-deps");
    }

    // A click on the tray icon opens the menu, also after a second copy of
    // cardora was refused and quit.
    void trayMenuOpensAfterARefusedSecondCopy()
    {
        TrayHost tray;
        QVERIFY(tray.started());
        QTRY_VERIFY_WITH_TIMEOUT(tray.ready(), 20000);
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        // No Secret Service: the keyring this session bus would start keeps
        // the first copy busy (see the report on the tray).
        QProcessEnvironment noSecretService;
        noSecretService.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        const auto first = sandbox.start(noSecretService);
        QTRY_VERIFY_WITH_TIMEOUT(first->hasLaunched(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(trayIcon().has_value(), 20000);
        const QRect icon = *trayIcon();

        for (int i = 0; i < 2; ++i) {
            desktop::click(icon.center());
            QTRY_VERIFY2_WITH_TIMEOUT(trayMenuShown(), qPrintable(QString::number(i) + u' ' + describeWindows()), 20000);
            desktop::pressKeys(QStringLiteral("Escape"));
            QTRY_VERIFY_WITH_TIMEOUT(!trayMenuShown(), 20000);
        }

        const auto second = sandbox.start(noSecretService);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop::visibleWindowsNamed(QStringLiteral("Cardora Already Running")).isEmpty(), 20000);
        const QString alert = desktop::visibleWindowsNamed(QStringLiteral("Cardora Already Running")).first();
        desktop::xdotool({QStringLiteral("windowactivate"), alert});
        QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), alert, 20000);
        desktop::pressKeys(QStringLiteral("Return"));
        QTRY_VERIFY_WITH_TIMEOUT(second->hasExited(), 20000);
        QVERIFY(first->isRunning());

        QTRY_VERIFY_WITH_TIMEOUT(trayIcon().has_value(), 20000);
        desktop::click(trayIcon()->center());
        QTRY_VERIFY2_WITH_TIMEOUT(trayMenuShown(), qPrintable(describeWindows()), 20000);
        desktop::pressKeys(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!trayMenuShown(), 20000);
        // Again, as the user would try.
        desktop::click(trayIcon()->center());
        QTRY_VERIFY2_WITH_TIMEOUT(trayMenuShown(), qPrintable(describeWindows()), 20000);
        desktop::pressKeys(QStringLiteral("Escape"));
    }
};

CARDORA_TEST(TrayMenuE2eTest)
#include "TrayMenuE2eTest.moc"
