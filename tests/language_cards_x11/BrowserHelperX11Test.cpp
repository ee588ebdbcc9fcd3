#include "StubHttpServer.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "language_cards/SimpleBrowserWindowController.h"
#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QWidget>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace cardora;
using namespace cardora::test;

namespace {

const QByteArray partUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
                                 "Gecko) Version/17.0 Safari/605.1.15";

// Once the injected style has taken effect the page reports what it sees
// and, on the first page, follows a link as a user clicking a result would.
QByteArray page(const QByteArray& title, int number)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>results</p><script>\n"
           "var timer = setInterval(function () {\n"
           "  var zoom = getComputedStyle(document.body).zoom;\n"
           "  if (zoom !== '0.8') return;\n"
           "  clearInterval(timer);\n"
           "  var css = document.head.lastElementChild.textContent;\n"
           "  fetch('/style?page=" + QByteArray::number(number) + "&zoom=' + zoom + '&overflow=' + "
           "getComputedStyle(document.documentElement).overflowX + '&css=' + encodeURIComponent(css) + '&ua=' + "
           "encodeURIComponent(navigator.userAgent))\n"
           "    .then(function () { " + (number == 1 ? "location.href = '/next';" : "") + " });\n"
           "}, 50);\n"
           "</script></body></html>";
}

// A window of the tray app's side that records what a drop brings.
struct DropTarget : QWidget {
    QStringList formats;
    QList<QUrl> urls;
    QString html;
    QByteArray firstFileBytes;
    DropTarget()
    {
        setAcceptDrops(true);
        setWindowTitle("drop target");
    }
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        const QMimeData* data = event->mimeData();
        formats = data->formats();
        urls = data->urls();
        html = data->html();
        // The dragged file lives only as long as the drag's data: read it now.
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            QFile file(urls.first().toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                firstFileBytes = file.readAll();
        }
        event->acceptProposedAction();
    }
};

QByteArray smallPng()
{
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class BrowserHelperX11Test : public QObject {
    Q_OBJECT

    // Runs a command-line tool without blocking the event loop.
    QString runTool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, waitLimitMs); }();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Asks the window manager, as the user would, to move or resize the
    // window, until its frame shows the change: on a loaded machine the
    // request can be lost before it is carried out, and the user tries again.
    // Whether the change is remembered is for the caller to check.
    bool changeWindow(const QString& title, const QStringList& change, const std::function<bool(const QRect&)>& shown)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            runTool("xdotool", QStringList{"search", "--onlyvisible", "--name", title} + change);
            if (QTest::qWaitFor([&] { return shown(frameOf(title)); }, waitLimitMs / 3))
                return true;
        }
        return false;
    }

    // The window's frame: its client area grown by the frame extents the
    // window manager announces.
    QRect frameOf(const QString& title)
    {
        const QString info = runTool("xwininfo", {"-name", title});
        const QString extents = runTool("xprop", {"-name", title, "_NET_FRAME_EXTENTS"});
        auto number = [&](const QString& label) {
            const auto match = QRegularExpression(label + ":\\s+(-?\\d+)").match(info);
            return match.captured(1).toInt();
        };
        const QStringList e = extents.section('=', 1).split(',');
        if (e.size() != 4)
            return {};
        const int left = e.at(0).trimmed().toInt(), right = e.at(1).trimmed().toInt();
        const int top = e.at(2).trimmed().toInt(), bottom = e.at(3).trimmed().toInt();
        return QRect(number("Absolute upper-left X") - left, number("Absolute upper-left Y") - top,
                     number("Width") + left + right, number("Height") + top + bottom);
    }

private slots:
    // What a picture dragged out of the page carries to another program: the
    // card editor's drop zone has to take it in this form.
    void aDraggedPictureArrivesAsAFileAndItsAddress()
    {
        const QString helper = QCoreApplication::applicationDirPath() + "/../cardora-browser";
        if (!QFileInfo(helper).isExecutable())
            QSKIP("cardora-browser is not built (no QtWebEngine)");
        TempEnvironment env;
        UserDefaults defaults(env.root() + "/defaults.ini");
        PreferencesManager preferences(env.appData(), defaults);
        preferences.setBrowserWindowPosition(QPointF(100, 100));
        preferences.setBrowserWindowSize(QSizeF(600, 500));

        const QByteArray picture = smallPng();
        StubHttpServer site;
        site.route("GET", "/search",
                   StubResponse::text("<html><body style=\"margin:0\"><img src=\"/picture.png\" "
                                      "style=\"width:400px;height:300px\"></body></html>",
                                      200, "text/html"));
        site.route("GET", "/picture.png", StubResponse::text(picture, 200, "image/png"));
        site.route("GET", "/favicon.ico", StubResponse::empty(404));

        DropTarget target;
        target.setGeometry(800, 100, 300, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target, waitLimitMs));

        SimpleBrowserWindowController controller("Haus", QRectF(), preferences, {helper, {}, site.url()});
        QSignalSpy loaded(&controller, &SimpleBrowserWindowController::pageLoaded);
        controller.showWindow();
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 1, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(site.requestCount("/picture.png") == 1, waitLimitMs);

        // From the middle of the picture to the middle of the target. A
        // loaded machine can let the helper miss the start of a drag made at
        // a person's pace: the person tries again.
        for (int attempt = 0; attempt < 3 && target.formats.isEmpty(); ++attempt) {
            runTool("xdotool", {"mousemove", "250", "280", "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
                                "mousemove", "270", "290", "sleep", "0.3", "mousemove", "600", "260", "sleep", "0.3",
                                "mousemove", "930", "240", "sleep", "0.3", "mousemove", "950", "250", "sleep", "0.5",
                                "mouseup", "1"});
            if (QTest::qWaitFor([&target] { return !target.formats.isEmpty(); }, waitLimitMs / 3))
                break;
        }
        QVERIFY(!target.formats.isEmpty());

        QVERIFY2(target.formats.contains("text/uri-list"), qPrintable(target.formats.join(", ")));
        QCOMPARE(target.urls.size(), 1);
        QVERIFY2(target.urls.first().isLocalFile(), qPrintable(target.urls.first().toString()));
        QCOMPARE(target.firstFileBytes, picture);
        QVERIFY2(target.html.contains("src=\"" + site.url("/picture.png").toString() + "\""), qPrintable(target.html));
        controller.close();
    }

    void theHelperShowsTheSearchPageAndReportsItsFrame()
    {
        const QString helper = QCoreApplication::applicationDirPath() + "/../cardora-browser";
        if (!QFileInfo(helper).isExecutable())
            QSKIP("cardora-browser is not built (no QtWebEngine)");

        TempEnvironment env;
        UserDefaults defaults(env.root() + "/defaults.ini");
        PreferencesManager preferences(env.appData(), defaults);

        StubHttpServer site;
        site.route("GET", "/search", StubResponse::text(page("Results", 1), 200, "text/html; charset=utf-8"));
        site.route("GET", "/next", StubResponse::text(page("Next", 2), 200, "text/html; charset=utf-8"));
        site.route("GET", "/style", StubResponse::text("", 200));
        site.route("GET", "/favicon.ico", StubResponse::empty(404));

        SimpleBrowserWindowController controller("das Haus", QRectF(800, 300, 500, 400), preferences,
                                                 {helper, {}, site.url()});
        QSignalSpy ready(&controller, &SimpleBrowserWindowController::windowReady);
        QSignalSpy loaded(&controller, &SimpleBrowserWindowController::pageLoaded);
        controller.showWindow();

        // The search request: path, query items in order, the user agent.
        QTRY_VERIFY_WITH_TIMEOUT(site.requestCount("/search") == 1, waitLimitMs);
        const StubRequest search = site.requests("/search").first();
        QCOMPARE(search.query.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"q", "das Haus"}, {"tbm", "isch"}, {"safe", "active"}}));
        QCOMPARE(search.header("user-agent"), partUserAgent);

        // The style is injected into the first page and into the page a
        // click leads to.
        QTRY_VERIFY_WITH_TIMEOUT(site.requestCount("/style") == 2, waitLimitMs);
        for (int i = 0; i < 2; ++i) {
            const QUrlQuery report = site.requests("/style").at(i).query;
            QCOMPARE(report.queryItemValue("page"), QString::number(i + 1));
            QCOMPARE(report.queryItemValue("zoom"), "0.8");
            QCOMPARE(report.queryItemValue("overflow"), "hidden");
            QCOMPARE(report.queryItemValue("ua", QUrl::FullyDecoded), QString::fromLatin1(partUserAgent));
            QVERIFY(report.queryItemValue("css", QUrl::FullyDecoded)
                        .contains("body { zoom: 0.8 !important; transform-origin: top left; }"));
        }
        QCOMPARE(ready.count(), 1);
        QVERIFY(loaded.count() >= 2);
        QCOMPARE(loaded.first().at(1).toString(), "Results");
        QVERIFY(loaded.first().at(2).toBool());

        // Placed left of the editor: the whole frame at 180,250, 600 by 500.
        const QRect frame = frameOf("Google Images - das Haus");
        QCOMPARE(frame, QRect(180, 250, 600, 500));
        // Our own placement is not remembered as a move of the user's.
        QCOMPARE(preferences.browserWindowPosition(), std::nullopt);
        QCOMPARE(preferences.browserWindowSize(), std::nullopt);

        // The user moves and resizes the window: both are remembered.
        const QString title = "Google Images - das Haus";
        // xdotool moves the client area; the frame's corner is up and left of it.
        const auto movedThere = [](QPointF corner) {
            return corner.x() <= 100 && corner.x() > 80 && corner.y() < 200 && corner.y() > 150;
        };
        QVERIFY2(changeWindow(title, {"windowmove", "100", "200"},
                              [&](const QRect& frame) { return movedThere(frame.topLeft()); }),
                 qPrintable(runTool("xwininfo", {"-name", title})));
        QTRY_VERIFY2_WITH_TIMEOUT(preferences.browserWindowPosition().has_value(),
                                  qPrintable(runTool("xwininfo", {"-name", title})), waitLimitMs);
        const QPointF moved = *preferences.browserWindowPosition();
        QVERIFY2(movedThere(moved), qPrintable(QString("%1,%2").arg(moved.x()).arg(moved.y())));

        // The frame's size: the title bar is included.
        const auto grown = [](QSizeF size) { return size.width() >= 700 && size.height() > 600; };
        QVERIFY2(changeWindow(title, {"windowsize", "700", "600"}, [&](const QRect& frame) { return grown(frame.size()); }),
                 qPrintable(runTool("xwininfo", {"-name", title})));
        QTRY_VERIFY2_WITH_TIMEOUT(preferences.browserWindowSize().has_value(),
                                  qPrintable(runTool("xwininfo", {"-name", title})), waitLimitMs);
        const QSizeF size = *preferences.browserWindowSize();
        QVERIFY2(grown(size), qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())));

        QSignalSpy closed(&controller, &SimpleBrowserWindowController::windowClosed);
        controller.close();
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(runTool("xdotool", {"search", "--onlyvisible", "--name", "Google Images - das Haus"})
                                     .trimmed()
                                     .isEmpty(), waitLimitMs);

        // The next window opens at the remembered corner with the remembered
        // size as its content: its frame is larger by the title bar.
        SimpleBrowserWindowController next("Baum", QRectF(800, 300, 500, 400), preferences, {helper, {}, site.url()});
        QSignalSpy nextReady(&next, &SimpleBrowserWindowController::windowReady);
        next.showWindow();
        QTRY_VERIFY_WITH_TIMEOUT(nextReady.count() == 1, waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(frameOf("Google Images - Baum").topLeft(), moved.toPoint(), waitLimitMs);
        const QString client = runTool("xwininfo", {"-name", "Google Images - Baum"});
        QVERIFY2(client.contains(QString("Width: %1").arg(size.width())), qPrintable(client));
        QVERIFY2(client.contains(QString("Height: %1").arg(size.height())), qPrintable(client));
        next.close();
        QTRY_VERIFY_WITH_TIMEOUT(runTool("xdotool", {"search", "--onlyvisible", "--name", "Google Images - Baum"})
                                     .trimmed()
                                     .isEmpty(), waitLimitMs);
    }
};

CARDORA_TEST(BrowserHelperX11Test)
#include "BrowserHelperX11Test.moc"
