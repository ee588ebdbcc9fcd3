/*
 * Shows an image search in a separate helper process and remembers where its window stood. The
 * constructor settles the frame, showWindow starts the helper with that frame on its command line,
 * and the helper reports back through JSON events on its standard output. Moves and resizes wait
 * as unsaved values until m_frameWrite calls writeFrame, which stores them in the preferences that
 * the next controller reads. One shared pointer names the controller shown last, so opening
 * another window first closes that one.
 */
#include "language_cards/SimpleBrowserWindowController.h"

#include "base/BuildConfig.h"
#include "base/Log.h"
#include "model/PreferencesManager.h"
#include "platform/PlatformModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace cardora {

using namespace Qt::StringLiterals;

namespace {

// How long a helper asked to close may take before it is killed.
constexpr int closeGraceMs = 5000;

// Formats two numbers as the helper's arguments expect them, rounded to whole pixels: 799.6 and
// 600.2 become "800,600".
QString pair(double a, double b)
{
    return QString::number(qRound(a)) + u',' + QString::number(qRound(b));
}

} // namespace

// The QPointer becomes null when its controller is destroyed, so showWindow never calls close on a
// dead object.
QPointer<SimpleBrowserWindowController>& SimpleBrowserWindowController::openController()
{
    static QPointer<SimpleBrowserWindowController> open;
    return open;
}

// Starts from the saved position or, without one, from a place beside the anchor, then fits the
// frame into the screen area. Position and size are independent: a saved size is also used when
// the position has to be computed. Without a usable screen area the frame is returned unfitted.
SimpleBrowserWindowController::Frame SimpleBrowserWindowController::initialFrame(
    const QRectF& anchor, const std::optional<QPointF>& savedPosition, const std::optional<QSizeF>& savedSize,
    const std::optional<QRectF>& screenArea)
{
    QSizeF size = savedSize.value_or(QSizeF(defaultWidth, defaultHeight));
    Frame frame;
    if (savedPosition) {
        frame = {*savedPosition, size, false};
    } else {
        // Right edge 20 px left of the editor, both centred on one line.
        const double x = anchor.x() - size.width() - gapToAnchor;
        // For an anchor at (1000, 100) of 400 x 500 and a window of 800 x 600, a gap of 20 gives x
        // = 1000 - 800 - 20 = 180 and y = 100 + 250 - 300 = 50.
        const double y = anchor.y() + anchor.height() * 0.5 - size.height() * 0.5;
        frame = {QPointF(x, y), size, true};
    }
    if (!screenArea || screenArea->isEmpty())
        return frame;
    // An editor near the screen's edge, or a frame remembered on a screen
    // that has gone, would leave part of the window out of reach.
    const QRectF area = *screenArea;
    // The size must be cut before the origin is clamped: a window wider than the area would put
    // the upper bound below the lower one, which std::clamp does not allow. On an area from 0 to
    // 1920, a window 800 wide saved at x = 2500 moves to 1120.
    frame.size = frame.size.boundedTo(area.size());
    frame.origin.setX(std::clamp(frame.origin.x(), area.left(), area.left() + area.width() - frame.size.width()));
    frame.origin.setY(std::clamp(frame.origin.y(), area.top(), area.top() + area.height() - frame.size.height()));
    return frame;
}

// Picks the screen under the anchor's centre, or the primary screen when the centre lies on none.
// The available geometry leaves out panels and docks where the platform reports them.
std::optional<QRectF> SimpleBrowserWindowController::screenAreaFor(const QRectF& anchor)
{
    QScreen* screen = QGuiApplication::screenAt(anchor.center().toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return QRectF(screen->availableGeometry());
}

QUrl SimpleBrowserWindowController::searchUrl(const QUrl& site, const QString& words)
{
    // Keeps the site's scheme, host and port and replaces the rest, so a path or query in the
    // configured address has no effect.
    QUrl url = site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(u"/search"_s);
    // One query value: "&", "=", "+" and "#" in the words are data, not syntax.
    const QByteArray query = "q=" + QUrl::toPercentEncoding(words) + "&tbm=isch&safe=active";
    // The query is already percent-encoded ASCII, for example "rock%20%26%20roll" for "rock &
    // roll"; strict mode takes it as it stands instead of trying to correct it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString SimpleBrowserWindowController::windowTitle(const QString& words)
{
    return u"Google Images - "_s + words;
}

QString SimpleBrowserWindowController::defaultHelperProgram()
{
    return PlatformModule::privateExecutable(u"cardora-browser"_s);
}

// The preferences are kept by reference and written as late as the destructor, so they must
// outlive the controller. Saved values are read once, here; empty launch fields are filled with
// the application's defaults.
SimpleBrowserWindowController::SimpleBrowserWindowController(QString searchQuery, const QRectF& anchor,
                                                             PreferencesManager& preferences, Launch launch,
                                                             QObject* parent)
    : QObject(parent)
    , m_searchQuery(std::move(searchQuery))
    , m_preferences(preferences)
    , m_launch(std::move(launch))
    , m_frameWrite([this] { writeFrame(); })
{
    m_frame = initialFrame(anchor, preferences.browserWindowPosition(), preferences.browserWindowSize(),
                           screenAreaFor(anchor));
    if (m_launch.program.isEmpty())
        m_launch.program = defaultHelperProgram();
    if (m_launch.searchSite.isEmpty())
        m_launch.searchSite = BuildConfig::imageSearchUrl();
}

SimpleBrowserWindowController::~SimpleBrowserWindowController()
{
    // The helper is let go first, then a frame still waiting is written while the members
    // writeFrame uses are alive.
    close();
    m_frameWrite.flush();
}

QStringList SimpleBrowserWindowController::helperArguments() const
{
    QStringList arguments = m_launch.leadingArguments;
    arguments << u"--url"_s << QString::fromLatin1(searchUrl(m_launch.searchSite, m_searchQuery).toEncoded())
              << u"--window-title"_s << windowTitle(m_searchQuery)
              << u"--size"_s << pair(m_frame.size.width(), m_frame.size.height())
              << u"--position"_s << pair(m_frame.origin.x(), m_frame.origin.y());
    // Set only for a position computed from the anchor, where the height used for centring counts
    // the title bar; a remembered frame is passed without it.
    if (m_frame.sizeIncludesTitleBar)
        arguments << u"--frame-size"_s;
    return arguments;
}

bool SimpleBrowserWindowController::isOpen() const
{
    return m_process && m_process->state() != QProcess::NotRunning && !m_closing;
}

void SimpleBrowserWindowController::showWindow()
{
    // A second call while a process is held does nothing, so one controller never runs two
    // helpers.
    if (m_process)
        return;
    if (openController() && openController() != this)
        openController()->close();
    openController() = this;

    m_process = new QProcess(this);
    m_process->setProgram(m_launch.program);
    m_process->setArguments(helperArguments());
    // Standard output stays a pure event stream for readEvents, while the helper's error output
    // goes straight to the application's own.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (::geteuid() == 0) {
        // Chromium's sandbox refuses to run as root.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // setProcessEnvironment replaces the whole environment, hence the copy of the system's
        // with one variable added.
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
        m_process->setProcessEnvironment(environment);
    }
    connect(m_process, &QProcess::readyReadStandardOutput, this, &SimpleBrowserWindowController::readEvents);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess does not emit finished for a program that never started, so this case cleans up
        // and reports the closing itself. Other errors are left to the finished handler.
        if (error == QProcess::FailedToStart) {
            logLine(u"⚠️ [Browser] Could not start the image-search window: "_s + m_process->errorString());
            releaseProcess();
            emit windowClosed();
        }
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        processEnded(exitCode, int(status));
    });
    logLine(u"🌐 [Browser] Opening image search for: "_s + m_searchQuery);
    m_process->start();
}

void SimpleBrowserWindowController::close()
{
    if (!m_process || m_closing)
        return;
    // Set before anything else, so a nested call returns at once and isOpen already answers false
    // while the helper is still shutting down.
    m_closing = true;
    QProcess* process = m_process;
    if (process->state() == QProcess::NotRunning) {
        releaseProcess();
        return;
    }
    process->write("{\"command\":\"close\"}\n");
    // The close command is already queued; closing the channel takes effect once it has been
    // written.
    process->closeWriteChannel();
    // The process outlives this controller if need be (the application
    // holds it until then); it deletes itself once it has ended, and is
    // killed if it does not end on its own.
    process->disconnect(this);
    process->setParent(QCoreApplication::instance());
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // The process is the timer's context object, so if it ends and is deleted within the grace
    // time, the kill is dropped.
    QTimer::singleShot(closeGraceMs, process, [process] { process->kill(); });
    m_process = nullptr;
    m_lines.clear();
    // Sent without waiting for the helper to exit. Its signals no longer reach this controller, so
    // processEnded cannot report the same closing again.
    emit windowClosed();
}

void SimpleBrowserWindowController::releaseProcess()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    // Deletion is deferred because this also runs inside handlers of the process's own signals.
    m_process->deleteLater();
    m_process = nullptr;
    m_lines.clear();
}

void SimpleBrowserWindowController::processEnded(int exitCode, int exitStatus)
{
    if (exitStatus == QProcess::CrashExit || exitCode != 0)
        logLine(u"⚠️ [Browser] The image-search window ended unexpectedly (exit code %1)"_s.arg(exitCode));
    // Output left in the pipe is read before the process is released, as readEvents does nothing
    // without one; the flush then includes a last move or resize.
    readEvents();
    m_frameWrite.flush();
    releaseProcess();
    emit windowClosed();
}

void SimpleBrowserWindowController::readEvents()
{
    if (!m_process)
        return;
    for (const QJsonObject& event : m_lines.feed(m_process->readAllStandardOutput()))
        handleEvent(event);
}

void SimpleBrowserWindowController::handleEvent(const QJsonObject& event)
{
    const QString kind = event.value(u"event"_s).toString();
    // A drag reports many moves a second: the frame is written once the
    // window comes to rest, or when it closes.
    if (kind == u"moved"_s) {
        // Only the latest position is kept, so a long drag leads to one stored value; the size is
        // tracked separately.
        m_unsavedPosition = QPointF(event.value(u"x"_s).toDouble(), event.value(u"y"_s).toDouble());
        m_frameWrite.changed();
    } else if (kind == u"resized"_s) {
        m_unsavedSize = QSizeF(event.value(u"width"_s).toDouble(), event.value(u"height"_s).toDouble());
        m_frameWrite.changed();
    } else if (kind == u"ready"_s) {
        emit windowReady();
    } else if (kind == u"loaded"_s) {
        emit pageLoaded(QUrl(event.value(u"url"_s).toString()), event.value(u"title"_s).toString(),
                        event.value(u"ok"_s).toBool());
    } else if (kind == u"closed"_s) {
        m_frameWrite.flush();
        logLine(u"🌐 [Browser] Image-search window closing"_s);
    }
}

// Taking each value out while testing it means it is stored once, and a flush with nothing new
// writes nothing. A window that was only moved leaves the saved size as it was.
void SimpleBrowserWindowController::writeFrame()
{
    if (const auto position = std::exchange(m_unsavedPosition, std::nullopt))
        m_preferences.setBrowserWindowPosition(*position);
    if (const auto size = std::exchange(m_unsavedSize, std::nullopt))
        m_preferences.setBrowserWindowSize(*size);
}

} // namespace cardora
