/*
 * Checks the AnkiConnect help window: its controller makes a single window and reuses it, the
 * close button and Return hide it, and copying and links reach the fake pasteboard and URL opener.
 * The tests share one controller, one window and both fakes, so each starts with what the one
 * before it left and resets whatever it depends on. The texts of the steps are checked without the
 * window.
 */
#include "FakePasteboard.h"
#include "FakeUrlOpener.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "settings/SettingsViewModel.h"

#include "anki/AnkiConnectInstructionsView.h"
#include "anki/AnkiConnectInstructionsWindowController.h"
#include "controls/ChromelessButton.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

class AnkiConnectInstructionsTest : public QObject {
    Q_OBJECT
    // The window is made once, on the first show, with these; they outlive
    // the controller and its window.
    FakePasteboard m_pasteboard;
    FakeUrlOpener m_urlOpener;
    AnkiConnectInstructionsWindowController m_controller;

    // Works in any order of tests: the first call makes the window, and later calls bring the same
    // one back after another test closed it.
    AnkiConnectInstructionsWindowController& shownController()
    {
        auto& controller = m_controller;
        controller.show(m_pasteboard, m_urlOpener);
        return controller;
    }

private slots:
    void oneWindowIsMadeAndReused()
    {
        auto& controller = shownController();
        // A QPointer becomes null when its widget is deleted, so the check after the click on the
        // close button proves that closing only hides the window.
        QPointer<QWidget> window = controller.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Install AnkiConnect"));
        QCOMPARE(window->size(), QSize(550, 700));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));

        controller.show(m_pasteboard, m_urlOpener);
        QCOMPARE(controller.window(), window.data());

        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        controller.show(m_pasteboard, m_urlOpener);
        QCOMPARE(controller.window(), window.data());
        QVERIFY(window->isVisible());
    }

    void returnClosesTheWindow()
    {
        QWidget* window = shownController().window();
        // Qt delivers shortcuts only to an active window, so the key has to wait until the window
        // is one.
        QVERIFY(QTest::qWaitForWindowActive(window, waitLimitMs));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), waitLimitMs);
    }

    void copyPutsExactlyTheCodeOnTheClipboard()
    {
        // Other text goes in first, so the code found afterwards can only come from the click.
        m_pasteboard.setTextFromOutside(QStringLiteral("something else"));
        auto& controller = shownController();
        QTest::mouseClick(controller.window()->findChild<ChromelessButton*>(QStringLiteral("copyButton")), Qt::LeftButton);
        QCOMPARE(m_pasteboard.current.text(), QStringLiteral("2055492159"));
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

        // The opener is shared between tests; emptied here, a count of one belongs to this click.
        m_urlOpener.opened.clear();
        QWidget* window = shownController().window();
        QTest::mouseClick(window->findChild<ChromelessButton*>(QStringLiteral("helpLink1")), Qt::LeftButton);
        QCOMPARE(m_urlOpener.opened.size(), 1);
        QCOMPARE(m_urlOpener.opened.first().path(), QStringLiteral("/shared/info/2055492159"));
        window->close();

        // Text that is not an address opens nothing.
        HelpLink{QStringLiteral("Broken"), QStringLiteral("::not a url")}.open(m_urlOpener);
        // The count stays at one from the click above, so the broken link added nothing.
        QCOMPARE(m_urlOpener.opened.size(), 1);
    }
};

CARDORA_TEST(AnkiConnectInstructionsTest)
#include "AnkiConnectInstructionsTest.moc"
