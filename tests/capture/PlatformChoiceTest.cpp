/*
 * Checks which platform set is chosen when Qt doesn't run on xcb: each part exists or refuses in a
 * defined way, and a capture built on the set ends without text and logs the reason.
 */
#include "AsyncWait.h"
#include "LogCapture.h"
#include "TestRegistry.h"

#include "capture/TextCaptureService.h"
#include "platform/x11/X11Platform.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

class PlatformChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void withoutAnXServerTheDummySetIsChosen()
    {
        // A precondition of the test: under xcb the choice could fall on the real X11 set.
        QVERIFY(QGuiApplication::platformName() != "xcb");
        Platform platform = X11Platform::choose();
        QVERIFY(!platform.accessibility->isTrusted());
        QVERIFY(!platform.workspace->frontmostApplication());
        QVERIFY(!platform.keyboardTaps([](const KeyEvent&) { return true; }));
        // sendCopyToFocusWindow() returns an optional that holds a value here, where the refused
        // tap above tests as false.
        QVERIFY(platform.syntheticKeys->sendCopyToFocusWindow().has_value());
        QVERIFY(platform.pasteboard && platform.urlOpener && platform.alerts && platform.textRecognizer);

        // A capture on it ends with nothing and says why.
        TextCaptureService service(*platform.accessibility, *platform.workspace, *platform.pasteboard,
                                   *platform.syntheticKeys);
        LogCapture log;
        QCOMPARE(await(service.getSelectedText()), std::nullopt);
        QVERIFY(log.contains("❌ ERROR: Accessibility permissions NOT granted!"));
        QVERIFY(log.contains("❌ ACCESSIBILITY PERMISSION DENIED!"));
    }
};

CARDORA_TEST(PlatformChoiceTest)
#include "PlatformChoiceTest.moc"
