// cardora-browser: the image-search window of Cardora, started by the tray
// app with the page to show and where to put the window.
//
//   cardora-browser --url URL --window-title TEXT --size W,H [--position X,Y] [--frame-size]
//
// Events go to standard output and commands come from standard input as
// JSON lines (see HelperChannel). The window closes when standard input ends.
#include "BrowserWindow.h"
#include "HelperChannel.h"

#include "base/KeptThreads.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QThreadPool>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>

namespace {

std::optional<QPoint> pointOption(const QString& text)
{
    const QStringList parts = text.split(u',');
    bool okX = false;
    bool okY = false;
    if (parts.size() == 2) {
        const int x = parts.at(0).toInt(&okX);
        const int y = parts.at(1).toInt(&okY);
        if (okX && okY)
            return QPoint(x, y);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cardora-browser"));
    QApplication::setOrganizationName(QStringLiteral("CardoraSystem"));
    QApplication::setQuitOnLastWindowClosed(true);
    // Qt splits a large paint over its pool and waits for the pieces: its
    // threads are made now, never at a moment the system has none to give.
    const cardora::KeptThreads kept = cardora::keepThreads(*QThreadPool::globalInstance(), 4);
    if (kept.arrived == 0) {
        std::fprintf(stderr, "cardora-browser: the system is at its limit of tasks\n");
        std::_Exit(3);
    }

    QCommandLineParser parser;
    const QCommandLineOption url(QStringLiteral("url"), QStringLiteral("Page to show."), QStringLiteral("url"));
    const QCommandLineOption title(QStringLiteral("window-title"), QStringLiteral("Window title."), QStringLiteral("text"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("w,h"));
    const QCommandLineOption position(QStringLiteral("position"), QStringLiteral("Frame origin."), QStringLiteral("x,y"));
    const QCommandLineOption frameSize(QStringLiteral("frame-size"), QStringLiteral("The size includes the title bar."));
    parser.addOptions({url, title, size, position, frameSize});
    parser.process(app);

    const QUrl page = QUrl(parser.value(url), QUrl::StrictMode);
    const auto sizeValue = pointOption(parser.value(size));
    if (!page.isValid() || !sizeValue) {
        std::fprintf(stderr, "cardora-browser: --url and --size are required\n");
        return 2;
    }

    QWebEngineProfile::defaultProfile()->setHttpUserAgent(cardora::BrowserWindow::userAgent);

    cardora::BrowserWindow::Placement placement;
    placement.size = QSize(sizeValue->x(), sizeValue->y());
    placement.position = pointOption(parser.value(position));
    placement.sizeIsFrame = parser.isSet(frameSize);

    cardora::BrowserWindow window(page, parser.value(title), placement);
    cardora::HelperChannel channel;
    QObject::connect(&channel, &cardora::HelperChannel::inputClosed, &window, &QWidget::close);
    QObject::connect(&channel, &cardora::HelperChannel::commandReceived, &window, [&window](const QJsonObject& command) {
        const QString name = command.value(QStringLiteral("command")).toString();
        if (name == QLatin1String("close"))
            window.close();
        else if (name == QLatin1String("raise")) {
            window.raise();
            window.activateWindow();
        }
    });
    window.start();
    const int code = app.exec();
    // The application object would wait for ever for a place its pool
    // counts as busy for a thread that was never made.
    if (kept.refused) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
