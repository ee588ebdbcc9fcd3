#include "AsyncWait.h"
#include "HelperProcess.h"
#include "LogCapture.h"
#include "TestRegistry.h"

#include "capture/TextCaptureService.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// The X11 platform and a capture service on it.
struct Capture {
    Platform platform = X11Platform::create();
    TextCaptureService service{*platform.accessibility, *platform.workspace, *platform.pasteboard,
                               *platform.syntheticKeys};

    std::optional<QString> selectedText() { return await(service.getSelectedText()); }
};
} // namespace

class SelectionX11Test : public QObject {
    Q_OBJECT
private slots:
    void primaryOfTheFrontmostProcessIsCaptured()
    {
        HelperProcess window("selection_window", {"Gedit", "photosynthesis", "select", "primary"});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());
        const auto app = X11Workspace().frontmostApplication();
        QCOMPARE(app->localizedName, std::optional<QString>("Gedit"));
        QCOMPARE(app->bundleIdentifier, std::optional<QString>("gedit"));

        Capture capture;
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>("photosynthesis"));
        QVERIFY(log.contains("✅ Got text via Accessibility API (instant): 14 chars"));
    }

    void selectionIsReadThroughAtspiFirst()
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        HelperProcess window("selection_window", {"Gedit", "chlorophyll", "select", "decoy"}, environment);
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());
        Capture capture;
        LogCapture log;
        // The application may take a moment to appear on the accessibility bus.
        QTRY_COMPARE_WITH_TIMEOUT(capture.selectedText(), std::optional<QString>("chlorophyll"), 10000);
        QVERIFY(log.contains("🔍 Has 'AXSelectedText' attribute: YES ✅"));
    }

    void stalePrimaryOfAnotherProcessIsNotCaptured()
    {
        HelperProcess stale("selection_window", {"Gedit", "left over", "primary"});
        QVERIFY(stale.waitForLine("ready"));
        QVERIFY(stale.waitUntilFrontmost());
        HelperProcess front("selection_window", {"Mousepad", "nothing selected"});
        QVERIFY(front.waitForLine("ready"));
        QVERIFY(front.waitUntilFrontmost());

        Capture capture;
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::nullopt);
        QVERIFY(log.contains("📝 No text selected"));
    }

    void ownWindowSelectionIsReadFromTheWidget()
    {
        QLineEdit field;
        field.setText("our own words");
        field.show();
        field.activateWindow();
        field.setFocus();
        field.setSelection(4, 3);
        QTRY_VERIFY_WITH_TIMEOUT(X11Workspace().frontmostApplication()
                                     && X11Workspace().frontmostApplication()->processIdentifier
                                            == QCoreApplication::applicationPid(),
                                 10000);
        QTRY_VERIFY(QApplication::focusWidget() == &field);
        Capture capture;
        QCOMPARE(capture.selectedText(), std::optional<QString>("own"));
    }

    void clipboardRouteCopiesAndRestoresTextAndImage()
    {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        auto* previous = new QMimeData;
        previous->setText("previous text");
        previous->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(previous);

        HelperProcess window("selection_window", {"Google-chrome", "selected words", "select"});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());

        Capture capture;
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>("selected words"));
        QVERIFY(log.contains("📋 App requires clipboard method"));
        QVERIFY(log.contains("📋 Saved old clipboard: 'previous text'"));
        QCOMPARE(QGuiApplication::clipboard()->text(), "selected words");

        QTRY_VERIFY_WITH_TIMEOUT(log.contains("♻️ Restored old clipboard content"), 5000);
        const QMimeData* restored = QGuiApplication::clipboard()->mimeData();
        QVERIFY(restored);
        QCOMPARE(restored->text(), "previous text");
        QVERIFY(restored->hasImage());
        QCOMPARE(qvariant_cast<QImage>(restored->imageData()).convertToFormat(QImage::Format_RGB32), image);
    }
};

CARDORA_TEST(SelectionX11Test)
#include "SelectionX11Test.moc"
