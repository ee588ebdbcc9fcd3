/*
 * Checks where the image-search window is placed, which address it opens, and how its helper
 * process is started, followed and ended. The placement and address tests call static functions
 * with rows of data, while most of the others start this same test binary again as the helper,
 * through fakeBrowser. The two processes exchange JSON lines over standard input and output, and a
 * marker file keeps the helper's arguments and its end. As the helper runs on its own time, the
 * tests wait for a signal, a stored preference or the marker's text before they compare.
 */
#include "FileBytes.h"
#include "LogCapture.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "language_cards/SimpleBrowserWindowController.h"
#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

using namespace cardora;
using namespace cardora::test;

using Frame = SimpleBrowserWindowController::Frame;
// QFETCH and addColumn carry values in a QVariant, so these types need a metatype. The macro has
// to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Frame)
Q_DECLARE_METATYPE(std::optional<QPointF>)
Q_DECLARE_METATYPE(std::optional<QSizeF>)

namespace {

// Compact JSON holds no raw line break, so one newline ends exactly one event.
void emitLine(const QJsonObject& event)
{
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Output to a pipe stays in the stdio buffer until flushed, and abort() may discard it:
    // without this the "crash" mode could lose its "ready".
    std::fflush(stdout);
}

// Stands in for cardora-browser: `fakeBrowser <mode> <marker file> <helper arguments...>`.
// It writes its arguments to the marker file, reports like the helper, and
// appends "closed" to the marker when told to close.
int fakeBrowser(const QStringList& args)
{
    const QString mode = args.value(0);
    QFile marker(args.value(1));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Append))
        return 3;
    marker.write(QJsonDocument(QJsonArray::fromStringList(args.mid(2))).toJson(QJsonDocument::Compact) + '\n');
    // The arguments must be in the file before "ready" goes out, because a test reads the marker
    // as soon as it gets that signal.
    marker.flush();
    // The frame events come before "ready". A mode without a branch here, such as "quiet", only
    // reports ready and waits to be closed.
    if (mode == "report") {
        emitLine({{"event", "moved"}, {"x", 100}, {"y", 200}});
        emitLine({{"event", "resized"}, {"width", 700}, {"height", 600}});
    }
    emitLine({{"event", "ready"}});
    if (mode == "crash")
        std::abort();
    std::string line;
    // The quotes belong to the search, so a line holding "closed" would not match. The loop also
    // ends when the input pipe is closed, so the marker gets its last line in that case too.
    while (std::getline(std::cin, line)) {
        if (line.find("\"close\"") != std::string::npos)
            break;
    }
    // This stays in QFile's buffer until the marker is destroyed on return, so the "closed" event
    // can arrive before the text is in the file. Tests therefore poll the file for it.
    marker.write("closed\n");
    emitLine({{"event", "closed"}});
    return 0;
}
CARDORA_TEST_CHILD(fakeBrowser, fakeBrowser)

struct Fixture {
    TempEnvironment env;
    UserDefaults defaults{env.root() + "/defaults.ini"};
    PreferencesManager preferences{env.appData(), defaults};

    // Starts this test binary with "--child fakeBrowser", the mode and the marker path. The
    // controller's own arguments follow these, which is why fakeBrowser records them from index 2
    // on.
    SimpleBrowserWindowController::Launch fake(const QString& mode, const QString& marker) const
    {
        return {QCoreApplication::applicationFilePath(), {"--child", "fakeBrowser", mode, marker},
                QUrl("https://images.example")};
    }
    QString marker(const QString& name) const { return env.root() + "/" + name; }
};

// Its left edge is 800 and its vertical centre 300 + 400 / 2 = 500; the expected frames beside it
// are worked out from these two.
const QRectF editor(800, 300, 500, 400);

} // namespace

class BrowserWindowControllerTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<std::optional<QPointF>>("savedPosition");
        QTest::addColumn<std::optional<QSizeF>>("savedSize");
        QTest::addColumn<Frame>("frame");
        // With the default 600 x 500, x is 800 - 20 - 600 = 180 and y is 500 - 250 = 250. The last
        // field is true when the size includes the window's frame, which holds only for a window
        // placed beside the editor.
        QTest::newRow("first opening: left of the editor, centres level")
            << std::optional<QPointF>() << std::optional<QSizeF>() << Frame{{180, 250}, {600, 500}, true};
        QTest::newRow("remembered origin: the editor is not looked at")
            << std::optional<QPointF>(QPointF(100, 200)) << std::optional<QSizeF>()
            << Frame{{100, 200}, {600, 500}, false};
        // The same rule with another size: x is 800 - 20 - 700 = 80 and y is 500 - 300 = 200.
        QTest::newRow("remembered size beside the editor is the whole frame")
            << std::optional<QPointF>() << std::optional<QSizeF>(QSizeF(700, 600))
            << Frame{{80, 200}, {700, 600}, true};
        QTest::newRow("remembered origin and size: the size is the content's")
            << std::optional<QPointF>(QPointF(100, 200)) << std::optional<QSizeF>(QSizeF(700, 600))
            << Frame{{100, 200}, {700, 600}, false};
    }

    void placement()
    {
        QFETCH(std::optional<QPointF>, savedPosition);
        QFETCH(std::optional<QSizeF>, savedSize);
        QFETCH(Frame, frame);
        QCOMPARE(SimpleBrowserWindowController::initialFrame(editor, savedPosition, savedSize), frame);
    }

    // The window lands inside the available area of the editor's screen.
    void placementKeepsToTheScreen_data()
    {
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<std::optional<QPointF>>("savedPosition");
        QTest::addColumn<std::optional<QSizeF>>("savedSize");
        QTest::addColumn<Frame>("frame");
        const QRectF nearLeftEdge(550, 199, 450, 400);
        // Beside the editor x would be 550 - 20 - 600 = -70, so it is raised to 0; y is 399 - 250
        // = 149 and already fits.
        QTest::newRow("editor near the left edge: pushed right, not off-screen")
            << nearLeftEdge << std::optional<QPointF>() << std::optional<QSizeF>()
            << Frame{{0, 149}, {600, 500}, true};
        // The editor's centre is at 74, so y would be 74 - 250 = -176 and is raised to the area's
        // top, 24.
        QTest::newRow("editor near the top: pushed down below the panel")
            << QRectF(800, 24, 500, 100) << std::optional<QPointF>() << std::optional<QSizeF>()
            << Frame{{180, 24}, {600, 500}, true};
        // The furthest x that still shows the whole width is 1280 - 600 = 680, and -300 is raised
        // to 24. The flag stays false: a corrected origin still counts as remembered.
        QTest::newRow("origin remembered on a screen that has gone")
            << editor << std::optional<QPointF>(QPointF(2500, -300)) << std::optional<QSizeF>()
            << Frame{{680, 24}, {600, 500}, false};
        // Once the size is cut to 1280 x 1000, only the area's own corner leaves room for it, so
        // the remembered origin gives way.
        QTest::newRow("a size larger than the screen shrinks to it")
            << editor << std::optional<QPointF>(QPointF(100, 200)) << std::optional<QSizeF>(QSizeF(2000, 1500))
            << Frame{{0, 24}, {1280, 1000}, false};
        QTest::newRow("a frame that fits stays where it is")
            << editor << std::optional<QPointF>() << std::optional<QSizeF>() << Frame{{180, 250}, {600, 500}, true};
    }

    void placementKeepsToTheScreen()
    {
        QFETCH(QRectF, anchor);
        QFETCH(std::optional<QPointF>, savedPosition);
        QFETCH(std::optional<QSizeF>, savedSize);
        QFETCH(Frame, frame);
        // A 1280 x 1024 screen with a 24 px panel at the top.
        const QRectF area(0, 24, 1280, 1000);
        QCOMPARE(SimpleBrowserWindowController::initialFrame(anchor, savedPosition, savedSize, area), frame);
    }

    // A stored zero point or zero size must act like no value at all, or the window would open in
    // the corner with no area.
    void aFrameRememberedAtTheOriginCountsAsNone()
    {
        Fixture f;
        f.preferences.setBrowserWindowPosition(QPointF(0, 0));
        f.preferences.setBrowserWindowSize(QSizeF(0, 0));
        SimpleBrowserWindowController controller("Haus", editor, f.preferences, f.fake("quiet", f.marker("m")));
        QCOMPARE(controller.frame(), (Frame{{180, 250}, {600, 500}, true}));

        // The size is still 0 x 0 here, so position and size are judged apart: the origin is used
        // and the size falls back to 600 x 500.
        f.preferences.setBrowserWindowPosition(QPointF(100, 200));
        SimpleBrowserWindowController again("Haus", editor, f.preferences, f.fake("quiet", f.marker("m")));
        QCOMPARE(again.frame(), (Frame{{100, 200}, {600, 500}, false}));
    }

    void searchAddress_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("address");
        QTest::newRow("two words") << "das Haus" << "https://www.google.com/search?q=das%20Haus&tbm=isch&safe=active";
        QTest::newRow("non-ASCII") << "дом"
                                   << "https://www.google.com/search?q=%D0%B4%D0%BE%D0%BC&tbm=isch&safe=active";
        // Unescaped, the & would start a new parameter, the # would cut off the rest as a
        // fragment, and a + could be read as a space.
        QTest::newRow("query syntax is data") << "C++ & co=1#x"
                                              << "https://www.google.com/search?q=C%2B%2B%20%26%20co%3D1%23x"
                                                 "&tbm=isch&safe=active";
        QTest::newRow("empty") << "" << "https://www.google.com/search?q=&tbm=isch&safe=active";
    }

    void searchAddress()
    {
        QFETCH(QString, words);
        QFETCH(QString, address);
        const QUrl url = SimpleBrowserWindowController::searchUrl(QUrl("https://www.google.com"), words);
        // Compared in encoded form, since QUrl's readable form may show some escapes decoded.
        QCOMPARE(QString::fromLatin1(url.toEncoded()), address);
    }

    void theHelperGetsThePageTitleAndFrame()
    {
        Fixture f;
        SimpleBrowserWindowController controller("das Haus", editor, f.preferences, f.fake("quiet", f.marker("m")));
        QSignalSpy ready(&controller, &SimpleBrowserWindowController::windowReady);
        controller.showWindow();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, waitLimitMs);
        QVERIFY(controller.isOpen());
        // Only the first line holds the arguments; the marker gets "closed" after it once the
        // helper ends.
        const QByteArray firstLine = readFile(f.marker("m")).split('\n').first();
        // The size and position are those of the first placement row, and "--frame-size" is passed
        // because that frame's flag is true.
        QCOMPARE(QJsonDocument::fromJson(firstLine).array().toVariantList(),
                 (QVariantList{"--url", "https://images.example/search?q=das%20Haus&tbm=isch&safe=active",
                               "--window-title", "Google Images - das Haus", "--size", "600,500", "--position",
                               "180,250", "--frame-size"}));
    }

    void movesAndResizesAreRemembered()
    {
        Fixture f;
        SimpleBrowserWindowController controller("Haus", editor, f.preferences, f.fake("report", f.marker("m")));
        controller.showWindow();
        QTRY_COMPARE_WITH_TIMEOUT(f.preferences.browserWindowPosition(), std::optional<QPointF>(QPointF(100, 200)), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(f.preferences.browserWindowSize(), std::optional<QSizeF>(QSizeF(700, 600)), waitLimitMs);
        // The file is read without waiting, so a changed position or size has to be on disk by the
        // time the getters return it.
        const QJsonObject state
            = QJsonDocument::fromJson(readFile(f.preferences.windowStateFileURL())).object();
        QCOMPARE(state.value("browserWindowX").toDouble(), 100.0);
        QCOMPARE(state.value("browserWindowY").toDouble(), 200.0);
        QCOMPARE(state.value("browserWindowWidth").toDouble(), 700.0);
        QCOMPARE(state.value("browserWindowHeight").toDouble(), 600.0);

        // The next window starts from the remembered frame.
        controller.close();
        // Placed beside this tiny editor the window would be at x = 0 - 20 - 700 = -720, so the
        // expected (100, 200) can only come from the stored position.
        SimpleBrowserWindowController next("Haus", QRectF(0, 0, 10, 10), f.preferences,
                                           f.fake("quiet", f.marker("n")));
        QCOMPARE(next.frame(), (Frame{{100, 200}, {700, 600}, false}));
        QVERIFY(!next.helperArguments().contains("--frame-size"));
    }

    void oneWindowAtATime()
    {
        Fixture f;
        // Each helper has its own marker, so the end of one can be told from the end of the other.
        SimpleBrowserWindowController first("eins", editor, f.preferences, f.fake("quiet", f.marker("1")));
        SimpleBrowserWindowController second("zwei", editor, f.preferences, f.fake("quiet", f.marker("2")));
        QSignalSpy firstReady(&first, &SimpleBrowserWindowController::windowReady);
        QSignalSpy secondReady(&second, &SimpleBrowserWindowController::windowReady);
        first.showWindow();
        QTRY_COMPARE_WITH_TIMEOUT(firstReady.count(), 1, waitLimitMs);

        // Nothing here closes the first window; showing the second has to do it.
        second.showWindow();
        QTRY_COMPARE_WITH_TIMEOUT(secondReady.count(), 1, waitLimitMs);
        // The first helper was told to close and did; the second stays.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(f.marker("1")).endsWith("closed\n"), waitLimitMs);
        QVERIFY(!first.isOpen());
        QVERIFY(second.isOpen());
        QVERIFY(!readFile(f.marker("2")).contains("closed"));
    }

    void destroyingTheControllerClosesItsWindow()
    {
        Fixture f;
        auto controller = std::make_unique<SimpleBrowserWindowController>("Haus", editor, f.preferences,
                                                                          f.fake("quiet", f.marker("m")));
        QSignalSpy ready(controller.get(), &SimpleBrowserWindowController::windowReady);
        controller->showWindow();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, waitLimitMs);
        controller.reset();
        // The controller and its signals are gone, so the marker is the one place left to see that
        // the helper ended in order.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(f.marker("m")).endsWith("closed\n"), waitLimitMs);
    }

    void aMissingHelperIsLoggedAndNothingElse()
    {
        Fixture f;
        LogCapture log;
        SimpleBrowserWindowController controller("Haus", editor, f.preferences,
                                                 {"/nonexistent/cardora-browser", {}, QUrl("https://images.example")});
        QSignalSpy closed(&controller, &SimpleBrowserWindowController::windowClosed);
        controller.showWindow();
        // The failed start is told through windowClosed, so whoever waits for the window's end is
        // not left waiting.
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, waitLimitMs);
        QVERIFY(log.contains("⚠️ [Browser] Could not start the image-search window: "));
        QVERIFY(!controller.isOpen());
    }

    void aCrashingHelperIsLoggedAndTheNextWindowOpens()
    {
        Fixture f;
        LogCapture log;
        // This helper reports "ready" and then aborts, so it ends without a "closed" event.
        SimpleBrowserWindowController crashing("Haus", editor, f.preferences, f.fake("crash", f.marker("c")));
        QSignalSpy closed(&crashing, &SimpleBrowserWindowController::windowClosed);
        crashing.showWindow();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, waitLimitMs);
        QVERIFY(log.contains("⚠️ [Browser] The image-search window ended unexpectedly"));
        QVERIFY(!crashing.isOpen());

        // A crash must leave nothing behind that keeps a later controller on the same preferences
        // from opening its window.
        SimpleBrowserWindowController next("Haus", editor, f.preferences, f.fake("quiet", f.marker("n")));
        QSignalSpy ready(&next, &SimpleBrowserWindowController::windowReady);
        next.showWindow();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, waitLimitMs);
        QVERIFY(next.isOpen());
    }
};

CARDORA_TEST(BrowserWindowControllerTest)
#include "BrowserWindowControllerTest.moc"
