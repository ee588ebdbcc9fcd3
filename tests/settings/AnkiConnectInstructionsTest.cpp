#include "TestRegistry.h"

#include "settings/SettingsViewModel.h"

#include "anki/AnkiConnectInstructionsView.h"
#include "anki/AnkiConnectInstructionsWindowController.h"
#include "controls/ChromelessButton.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace cardora;

// Receives the addresses the help links open, instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class AnkiConnectInstructionsTest : public QObject {
    Q_OBJECT
private slots:
    void oneWindowIsMadeAndReused()
    {
        auto& controller = AnkiConnectInstructionsWindowController::shared();
        controller.show();
        QPointer<QWidget> window = controller.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Install AnkiConnect"));
        QCOMPARE(window->size(), QSize(550, 700));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));

        controller.show();
        QCOMPARE(controller.window(), window.data());

        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        controller.show();
        QCOMPARE(controller.window(), window.data());
        QVERIFY(window->isVisible());
    }

    void returnClosesTheWindow()
    {
        auto& controller = AnkiConnectInstructionsWindowController::shared();
        controller.show();
        QWidget* window = controller.window();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!window->isVisible());
    }

    void copyPutsExactlyTheCodeOnTheClipboard()
    {
        QApplication::clipboard()->setText(QStringLiteral("something else"));
        auto& controller = AnkiConnectInstructionsWindowController::shared();
        controller.show();
        QTest::mouseClick(controller.window()->findChild<ChromelessButton*>(QStringLiteral("copyButton")), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2055492159"));
        controller.window()->close();
    }

    void stepsAndLinks()
    {
        const QList<InstructionStep> steps = AnkiConnectInstructionsView::steps();
        QCOMPARE(steps.size(), 6);
        QCOMPARE(steps.at(2).description, QStringLiteral("Click the \"Get Add-ons...\" button in the Add-ons window."));
        // No macOS key names on Linux.
        for (const InstructionStep& step : steps) {
            QVERIFY2(!step.description.contains(QStringLiteral("Cmd")), qPrintable(step.description));
            QVERIFY2(!step.description.contains(QStringLiteral("Option")), qPrintable(step.description));
        }
        QVERIFY(steps.at(5).description.contains(QStringLiteral("Ctrl+Alt+A")));

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QWidget* window = (AnkiConnectInstructionsWindowController::shared().show(),
                           AnkiConnectInstructionsWindowController::shared().window());
        QTest::mouseClick(window->findChild<ChromelessButton*>(QStringLiteral("helpLink1")), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened.first().path(), QStringLiteral("/shared/info/2055492159"));
        window->close();

        // Text that is not an address opens nothing.
        HelpLink{QStringLiteral("Broken"), QStringLiteral("::not a url")}.open();
    }
};

CARDORA_TEST(AnkiConnectInstructionsTest)
#include "AnkiConnectInstructionsTest.moc"
