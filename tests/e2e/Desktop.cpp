/*
 * Drives a real X desktop for end-to-end tests. The free functions run xdotool, xprop and xwininfo
 * as child processes and turn their printed output into windows, rectangles and yes-or-no answers,
 * so a tool that fails mostly shows up as empty output. Two classes keep helper processes alive as
 * long as their objects: a system tray, and a child mode of the test program whose printed lines
 * are collected. A private D-Bus session bus, one per test run, leads to the accessibility bus,
 * where the widgets of one process are looked up by name. Those lookups depend on a fixed order:
 * session bus, accessibility address, libatspi, then the application.
 */
#include "Desktop.h"

#include "WaitLimit.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <functional>

// glib names a member "signals"; Qt's keyword must not meet it.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace cardora::test {

namespace desktop {

// Blocks until the tool ends and hands back what it printed, trimmed. The exit code is not looked
// at, so a search without a match and a call that failed both come back as an empty string.
QString xdotool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    // Keys typed or a drag made on a busy X server may take seconds; one
    // ended early would leave the rest of them unsent.
    if (!process.waitForFinished(60000))
        qWarning("xdotool %s did not finish", qPrintable(args.join(u' ')));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString activeWindow()
{
    return xdotool({QStringLiteral("getactivewindow")});
}

// This is the X server's own input focus, while activeWindow() asks for the window the window
// manager has marked active. The two can differ, for instance while a popup holds the focus.
QString focusWindow()
{
    return xdotool({QStringLiteral("getwindowfocus")});
}

// Gives 0 for no window, and also when the tool prints no number, as for a window that carries no
// process id.
qint64 windowProcess(const QString& window)
{
    return window.isEmpty() ? 0 : xdotool({QStringLiteral("getwindowpid"), window}).toLongLong();
}

QString describeWindow(const QString& window)
{
    if (window.isEmpty())
        return QStringLiteral("no window");
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_NAME"), QStringLiteral("WM_CLASS"),
                                          QStringLiteral("_NET_WM_PID"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                          QStringLiteral("WM_TRANSIENT_FOR")});
    xprop.waitForFinished(waitLimitMs);
    // Folding the property lines into one line with single spaces is what lets the process id
    // below be cut off at the next space.
    QString description = window + u' ' + QString::fromUtf8(xprop.readAllStandardOutput()).simplified();
    // The searched text is 24 characters long, hence the 24 below: from "_NET_WM_PID(CARDINAL) =
    // 4321 _NET_WM_WINDOW_TYPE" the rest starts at "4321", and its first section is the id.
    const qsizetype pid = description.indexOf(QLatin1String("_NET_WM_PID(CARDINAL) = "));
    if (pid >= 0) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(description.mid(pid + 24).section(u' ', 0, 0)));
        // The kernel separates the arguments in cmdline with NUL bytes; as spaces they stay
        // readable, and trimming drops the one left by the last terminator.
        if (commandLine.open(QIODevice::ReadOnly))
            description += QStringLiteral(" [%1]").arg(QString::fromUtf8(commandLine.readAll().replace('\0', ' ')).trimmed());
    }
    return description;
}

QStringList visibleWindowsNamed(const QString& title)
{
    // xdotool takes the name as a regular expression. The anchors keep "Cardora" from matching a
    // longer title that contains it; characters special to a pattern keep their meaning in title.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QLatin1Char('^') + title + QLatin1Char('$')})
        .split(u'\n', Qt::SkipEmptyParts);
}

void pressKeys(const QString& keys)
{
    // Modifiers still held down would change the combination, so xdotool lets go of them while it
    // sends the keys.
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

std::optional<QRect> windowGeometry(const QString& window)
{
    // With --shell the answer is lines such as "X=10" and "WIDTH=640", which go into a table by
    // name; lines without a name before an equals sign are skipped.
    const QStringList lines =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(u'\n');
    QHash<QString, int> values;
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    // A window that has gone leaves the table without a size, and this turns it into no rectangle
    // instead of an empty one at 0,0.
    if (!values.contains(QStringLiteral("WIDTH")) || !values.contains(QStringLiteral("HEIGHT")))
        return std::nullopt;
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

void typeText(const QString& text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), text});
}

void click(QPoint point)
{
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// An invalid colour means that nothing could be grabbed, so it cannot be mistaken for black.
QColor pixelAt(QPoint point)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QImage image = screen->grabWindow(0, point.x(), point.y(), 1, 1).toImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// The point inside counts from the window's corner, target from the screen's. The button is still
// down on return; releaseButton() makes the drop.
void startDragFromWindow(const QString& window, QPoint inside, QPoint target)
{
    // A drag starts once the pointer has gone a few pixels with the button
    // held; then it follows the pointer across the screen.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(inside.x()),
             QString::number(inside.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
    // Four separate moves of 6 pixels right, with 4 down on odd steps and 4 up on even ones: the
    // pointer ends 24 pixels to the right at its starting height.
    for (int step = 1; step <= 4; ++step) {
        xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(6),
                 QString::number(step % 2 ? 4 : -4)});
    }
    // The pointer first lands 20 pixels left of and 10 above the target, so the last move is a
    // short one that ends exactly on it.
    xdotool({QStringLiteral("mousemove"), QString::number(target.x() - 20), QString::number(target.y() - 10)});
    xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y())});
}

void nudgePointer()
{
    // To and fro, so the pointer stays where it was put.
    static bool back = false;
    // The first call makes this true and moves one pixel left, the second moves back right. The
    // flag is shared by all callers, so the pointer is back in place after an even number of
    // calls.
    back = !back;
    xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), back ? QStringLiteral("-1") : QStringLiteral("1"),
             QStringLiteral("0")});
}

void releaseButton()
{
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

namespace {

// Override-redirect windows are those the window manager leaves alone, as menus and other popups
// are. No answer from the tool counts as false.
bool isOverrideRedirect(const QString& window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).contains(QLatin1String("Override Redirect State: yes"));
}

} // namespace

QStringList visibleCardoraWindows()
{
    // The class is shared by the tray icon, its menu and the ordinary windows, so callers tell
    // them apart by size and by override-redirect.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                    QStringLiteral("^cardora$")})
        .split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QRect> trayIcon()
{
    for (const QString& window : visibleCardoraWindows()) {
        const std::optional<QRect> frame = windowGeometry(window);
        // The icon is recognised by size alone: 24x24 passes, while a window of 640x480 does not.
        // The first match wins.
        if (frame && frame->width() <= 48 && frame->height() <= 48)
            return frame;
    }
    return std::nullopt;
}

bool trayMenuShown()
{
    for (const QString& window : visibleCardoraWindows()) {
        const std::optional<QRect> frame = windowGeometry(window);
        // The height rules out the icon, and override-redirect rules out an ordinary window such
        // as the editor. The size is tested first, which spares a run of xwininfo for the icon.
        if (frame && frame->height() > 48 && isOverrideRedirect(window))
            return true;
    }
    return false;
}

void clickTrayIcon(int button)
{
    // Needs the icon to be on screen already: without one, the centre of an empty rectangle is
    // used, which has nothing to do with the icon.
    const QPoint icon = trayIcon().value_or(QRect()).center();
    xdotool({QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()), QStringLiteral("click"),
             QString::number(button)});
}

QString describeCardoraWindows()
{
    QStringList lines;
    for (const QString& window : visibleCardoraWindows()) {
        const std::optional<QRect> frame = windowGeometry(window);
        QString line = window;
        if (frame)
            line += QStringLiteral(" %1,%2 %3x%4").arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height());
        if (isOverrideRedirect(window))
            line += QStringLiteral(" override-redirect");
        lines << line;
    }
    return lines.join(QStringLiteral("; "));
}

// Returns the editor's window, or an empty string with the step that failed in why, which may be
// null. Each wait must succeed before the next step, since the hot key acts on whatever program
// has the focus at that moment.
QString editorOver(const LangChildWindow& other, QString* why)
{
    const auto failed = [why](const QString& step) {
        if (why)
            *why = step;
        return QString();
    };
    // The child reports its window on its output, and read() takes that in from the event loop;
    // qWaitFor keeps the loop running meanwhile.
    if (!QTest::qWaitFor([&other] { return !other.window().isEmpty(); }, waitLimitMs))
        return failed(QStringLiteral("the other program's window did not show"));
    if (!QTest::qWaitFor([&other] { return activeWindow() == other.window(); }, waitLimitMs))
        return failed(QStringLiteral("the other program's window did not get the focus"));
    pressKeys(QStringLiteral("ctrl+alt+a"));
    // Exactly one is required, so that the first entry taken below is the editor and not one of
    // several windows with that title.
    if (!QTest::qWaitFor([] { return visibleWindowsNamed(QStringLiteral("Cardora")).size() == 1; }, waitLimitMs))
        return failed(QStringLiteral("the editor did not show"));
    const QString editor = visibleWindowsNamed(QStringLiteral("Cardora")).first();
    if (!QTest::qWaitFor([&editor] { return activeWindow() == editor; }, waitLimitMs))
        return failed(QStringLiteral("the editor does not have the focus"));
    return editor;
}

} // namespace desktop

// ---- TrayHost

TrayHost::TrayHost()
{
    // A bar of 200 by 24 pixels in the top right corner. Its height keeps the icons in it under
    // the 48 pixels by which trayIcon() knows them.
    m_process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                               QStringLiteral("right"), QStringLiteral("--widthtype"),
                                               QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200"),
                                               QStringLiteral("--height"), QStringLiteral("24")});
}

TrayHost::~TrayHost()
{
    // Waiting after the kill matters: only one program at a time can own the system tray, and the
    // next host could find it still taken.
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool TrayHost::started()
{
    return m_process.waitForStarted(5000);
}

// Asks for more than started(): the process may run for a while before its window is on screen.
bool TrayHost::ready()
{
    return !desktop::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                              QStringLiteral("^trayer$")})
                .isEmpty();
}

// ---- LangChildWindow

LangChildWindow::LangChildWindow(const QString& child, const QStringList& arguments)
{
    // Connected before the start, so that the first output is not missed.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &LangChildWindow::read);
    // The child's errors go straight to the test's own error output; only standard output is kept
    // and parsed.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same executable run again, for example with "--child
    // clipboard_picture_owner image/png=FILE".
    m_process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), child} + arguments);
}

LangChildWindow::~LangChildWindow()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void LangChildWindow::read()
{
    // Output arrives in arbitrary pieces: "rea" and then "dy\nwin" give the line "ready" and leave
    // "win" for the next call. The pieces are kept as bytes and decoded a whole line at a time, so
    // a character split between two reads survives.
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end)).trimmed();
        m_partial.remove(0, end + 1);
        // The first window reported stays the child's window; later reports only join the lines.
        // The prefix is 7 characters long, so the rest is the id.
        if (line.startsWith(QLatin1String("window ")) && m_window.isEmpty())
            m_window = line.mid(7);
        m_lines.append(line);
    }
}

// ---- LangSessionBus

LangSessionBus& LangSessionBus::shared()
{
    // Stopped with the application, while its event machinery still works.
    static LangSessionBus* bus = [] {
        // Post routines run while the application object is being destroyed, earlier than a static
        // object would be. The pointer is not reset, so shared() must not be used after that.
        qAddPostRoutine([] { delete &shared(); });
        return new LangSessionBus;
    }();
    return *bus;
}

// Each early return leaves the address empty, which accessibilityBus() takes to mean that there is
// no bus.
LangSessionBus::LangSessionBus()
{
    const QString services = m_folder.filePath(QStringLiteral("services"));
    QDir().mkpath(services);
    // The configuration below names only this folder, so the bus can start only the services
    // copied here. A service file the system lacks is simply not copied.
    QFile::copy(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service"),
                services + QStringLiteral("/org.a11y.Bus.service"));
    // The keyring's password prompts, for a test that starts a keyring here.
    QFile::copy(QStringLiteral("/usr/share/dbus-1/services/org.gnome.keyring.SystemPrompter.service"),
                services + QStringLiteral("/org.gnome.keyring.SystemPrompter.service"));
    const QString config = m_folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // With unix:dir the daemon picks the socket's name itself inside the folder, so the address is
    // known only once the daemon prints it.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" + m_folder.path().toUtf8() + "</listen>\n"
               "  <servicedir>" + services.toUtf8() + "</servicedir>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    file.close();
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    // Staying in the foreground keeps the daemon our own child, which the destructor can end. The
    // address goes to descriptor 1, standard output, which is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    // Waits for a whole line, as half an address would be useless. The loop also ends if the
    // daemon exits, and the address is then empty unless it had printed one.
    while (m_daemon.state() == QProcess::Running && !m_daemon.canReadLine())
        m_daemon.waitForReadyRead(5000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

LangSessionBus::~LangSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        // The daemon is asked to end first and gets five seconds for it; the kill is for one that
        // does not react.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QString LangSessionBus::accessibilityBus()
{
    // A found address is kept for later calls. A failed request leaves it empty, so the next call
    // asks again.
    if (!m_accessibilityBus.isEmpty() || m_address.isEmpty())
        return m_accessibilityBus;
    // A connection of its own per bus, closed again: a name reused for the
    // next test's bus would hand back this one, and an open one outlives us.
    const QString name = QStringLiteral("lang-session-") + m_address;
    {
        // This handle has to go out of scope before the disconnect below, because Qt keeps a
        // connection open as long as an object still refers to it.
        const QDBusConnection session = QDBusConnection::connectToBus(m_address, name);
        // A plain call: an interface object would introspect the bus and
        // leave its meta object behind in Qt.
        const QDBusReply<QString> reply = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        if (reply.isValid())
            m_accessibilityBus = reply.value();
    }
    QDBusConnection::disconnectFromBus(name);
    // Its launcher announces it on the root window too, where every later
    // Qt program of the test run would find it: only our cardora may use it.
    QProcess::execute(QStringLiteral("xprop"),
                      {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("AT_SPI_BUS")});
    return m_accessibilityBus;
}

// ---- LangAccessibleTree

namespace {

// Takes over the string and frees it; null gives an empty string.
QString takeString(gchar* text)
{
    const QString value = QString::fromUtf8(text);
    g_free(text);
    return value;
}

// A widget can vanish between being listed and being asked. The error then becomes an empty name,
// which the walk passes over like any other that does not match.
QString nameOf(AtspiAccessible* object)
{
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(object, &error);
    if (error) {
        g_error_free(error);
        return {};
    }
    return takeString(name);
}

QString roleOf(AtspiAccessible* object)
{
    GError* error = nullptr;
    gchar* role = atspi_accessible_get_role_name(object, &error);
    if (error) {
        g_error_free(error);
        return {};
    }
    return takeString(role);
}

bool isShowing(AtspiAccessible* object)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    if (!states)
        return false;
    const bool showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_object_unref(states);
    return showing;
}

std::optional<QRect> extentsOf(AtspiAccessible* object)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(object);
    if (!component)
        return std::nullopt;
    GError* error = nullptr;
    // Screen coordinates, so the result can be handed to click() and pixelAt() as it is.
    AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    const QRect result(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return result;
}

// An error counts as no children, so the loops over them just do not run.
int childCount(AtspiAccessible* object)
{
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(object, &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    return count;
}

// The caller owns the reference it gets and must drop it; null means that the child has gone or
// could not be asked.
AtspiAccessible* childAt(AtspiAccessible* object, int index)
{
    GError* error = nullptr;
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    return child;
}

bool connected()
{
    // Tried once per process, and the outcome is remembered, a failure included.
    static const bool ready = [] {
        // libatspi reads the bus from here.
        const QString bus = LangSessionBus::shared().accessibilityBus();
        if (bus.isEmpty())
            return false;
        qputenv("AT_SPI_BUS_ADDRESS", bus.toUtf8());
        const int status = atspi_init();
        // Programs started later must not see it: a Qt program given the
        // bus this way connects to it but never offers its widgets there.
        qunsetenv("AT_SPI_BUS_ADDRESS");
        // atspi_init returns 0 when it has connected and 1 when it had been initialised before;
        // both are fine.
        if (status != 0 && status != 1)
            return false;
        if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
            // Always ask the program: its widgets come and go.
            atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_NONE);
            g_object_unref(desktop);
        }
        return true;
    }();
    return ready;
}

// The application object of the process, with a reference; or nothing.
AtspiAccessible* applicationOf(qint64 processId)
{
    if (!connected())
        return nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    // Programs come and go with each test; the list is asked for afresh.
    atspi_accessible_clear_cache(desktop);
    AtspiAccessible* found = nullptr;
    const int count = childCount(desktop);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* application = childAt(desktop, i);
        if (!application)
            continue;
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(application, &error);
        if (error)
            g_error_free(error);
        else if (qint64(pid) == processId)
            found = application;
        // Each application that does not match gives its reference back here; the match keeps its
        // own, which passes to the caller.
        if (found != application)
            g_object_unref(application);
    }
    g_object_unref(desktop);
    if (found) {
        // The application gets the same treatment as the desktop, so that the walk that follows
        // sees its present widgets and not remembered ones.
        atspi_accessible_set_cache_mask(found, ATSPI_CACHE_NONE);
        atspi_accessible_clear_cache(found);
    }
    return found;
}

// Visits the showing objects below object, depth first, with their parent
// and index; stops when visit returns true.
bool walk(AtspiAccessible* object, const std::function<bool(AtspiAccessible*, AtspiAccessible*, int)>& visit,
          int depth = 0)
{
    // A bound on the recursion, should a tree be extremely deep or lead back into itself.
    if (depth > 60)
        return false;
    const int count = childCount(object);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = childAt(object, i);
        if (!child)
            continue;
        bool stop = false;
        // An object is visited before its children. One that is not showing is left out together
        // with everything below it.
        if (isShowing(child))
            stop = visit(child, object, i) || walk(child, visit, depth + 1);
        // The reference lasts only for the visit: a visitor that wants to keep an object must take
        // one of its own.
        g_object_unref(child);
        if (stop)
            return true;
    }
    return false;
}

} // namespace

// Only the process id is kept. Each query finds the application anew, so the object may be made
// before the program has registered on the bus.
LangAccessibleTree::LangAccessibleTree(qint64 processId) : m_processId(processId) {}

QList<QRect> LangAccessibleTree::rectsNamed(const QString& name) const
{
    QList<QRect> rects;
    AtspiAccessible* application = applicationOf(m_processId);
    if (!application)
        return rects;
    walk(application, [&](AtspiAccessible* object, AtspiAccessible*, int) {
        if (nameOf(object) == name) {
            if (const auto rect = extentsOf(object))
                rects.append(*rect);
        }
        // Going on after a match collects every showing widget of that name, in depth-first order.
        return false;
    });
    g_object_unref(application);
    return rects;
}

namespace {

// The showing object after the one named name among their parent's
// children (or its parent's, for a label in a header row of its own),
// with a reference the caller drops; null when there is none.
AtspiAccessible* showingSiblingAfter(qint64 processId, const QString& name)
{
    AtspiAccessible* found = nullptr;
    AtspiAccessible* application = applicationOf(processId);
    if (!application)
        return found;
    walk(application, [&](AtspiAccessible* object, AtspiAccessible* parent, int index) {
        if (nameOf(object) != name)
            return false;
        // The walk only lends the parent, while the climb below drops each level it leaves; this
        // extra reference balances that.
        g_object_ref(parent);
        AtspiAccessible* level = parent;
        // Three levels at most: the parent, its parent and the one above. With a label as child 0
        // of a header row that is child 2 of a form, the search covers the row from 1 on, then the
        // form from 3 on.
        for (int up = 0; up < 3 && level && !found; ++up) {
            const int count = childCount(level);
            for (int next = index + 1; next < count && !found; ++next) {
                AtspiAccessible* sibling = childAt(level, next);
                if (!sibling)
                    continue;
                if (isShowing(sibling))
                    found = sibling;
                else
                    g_object_unref(sibling);
            }
            if (found)
                break;
            GError* error = nullptr;
            // From here the index is the place of the level just searched within its own parent,
            // so the next round starts right after it. It must be read before the level is
            // released.
            index = atspi_accessible_get_index_in_parent(level, &error);
            AtspiAccessible* above = error ? nullptr : atspi_accessible_get_parent(level, &error);
            if (error)
                g_error_free(error);
            g_object_unref(level);
            level = above;
        }
        // Still held when a sibling was found or three levels were used up; null when the climb
        // ran out of parents.
        if (level)
            g_object_unref(level);
        // A name without a showing sibling after it does not end the walk, so a later object of
        // the same name gets its turn.
        return found != nullptr;
    });
    g_object_unref(application);
    return found;
}

} // namespace

std::optional<QRect> LangAccessibleTree::nextSiblingOf(const QString& name) const
{
    AtspiAccessible* sibling = showingSiblingAfter(m_processId, name);
    if (!sibling)
        return std::nullopt;
    const std::optional<QRect> extents = extentsOf(sibling);
    g_object_unref(sibling);
    return extents;
}

std::optional<QString> LangAccessibleTree::textAfter(const QString& name) const
{
    AtspiAccessible* sibling = showingSiblingAfter(m_processId, name);
    if (!sibling)
        return std::nullopt;
    // The field may be the object itself or lie inside it (a framed editor).
    std::optional<QString> text;
    // Returns true at the first editable object, which ends the search even if its text could not
    // be read; the result is then nothing, as distinct from the empty string of an empty field.
    const auto read = [&text](AtspiAccessible* object) {
        bool editable = false;
        if (GArray* interfaces = atspi_accessible_get_interfaces(object)) {
            for (guint i = 0; i < interfaces->len && !editable; ++i)
                editable = qstrcmp(g_array_index(interfaces, gchar*, i), "EditableText") == 0;
            // The first loop may stop early, so the names are freed in one of their own; freeing
            // the array releases only the pointers to them.
            for (guint i = 0; i < interfaces->len; ++i)
                g_free(g_array_index(interfaces, gchar*, i));
            g_array_free(interfaces, TRUE);
        }
        if (!editable)
            return false;
        AtspiText* field = atspi_accessible_get_text_iface(object);
        GError* error = nullptr;
        gchar* all = field ? atspi_text_get_text(field, 0, -1, &error) : nullptr;
        if (error)
            g_error_free(error);
        else if (all)
            text = QString::fromUtf8(all);
        g_free(all);
        if (field)
            g_object_unref(field);
        return true;
    };
    // The walk starts below the object it is given, so the sibling itself has to be tried first.
    if (!read(sibling))
        walk(sibling, [&read](AtspiAccessible* object, AtspiAccessible*, int) { return read(object); });
    g_object_unref(sibling);
    return text;
}

QString LangAccessibleTree::dump() const
{
    QStringList lines;
    AtspiAccessible* application = applicationOf(m_processId);
    // Without the application, the answer lists what is on the bus instead, which tells a wrong
    // process id from an empty or unreachable bus.
    if (!application) {
        QStringList others;
        if (AtspiAccessible* desktop = connected() ? atspi_get_desktop(0) : nullptr) {
            const int count = childCount(desktop);
            for (int i = 0; i < count; ++i) {
                if (AtspiAccessible* other = childAt(desktop, i)) {
                    GError* error = nullptr;
                    const guint pid = atspi_accessible_get_process_id(other, &error);
                    if (error)
                        g_error_free(error);
                    others << QStringLiteral("%1 (%2)").arg(nameOf(other)).arg(pid);
                    g_object_unref(other);
                }
            }
            g_object_unref(desktop);
        }
        return QStringLiteral("(no application for process %1 on the accessibility bus; there are: %2)")
            .arg(m_processId)
            .arg(others.join(QStringLiteral(", ")));
    }
    walk(application, [&](AtspiAccessible* object, AtspiAccessible*, int) {
        // A widget without a known place still gets its line, as 0,0 0x0.
        const QRect rect = extentsOf(object).value_or(QRect());
        lines << QStringLiteral("%1 '%2' %3,%4 %5x%6")
                     .arg(roleOf(object), nameOf(object))
                     .arg(rect.x())
                     .arg(rect.y())
                     .arg(rect.width())
                     .arg(rect.height());
        return false;
    });
    g_object_unref(application);
    return lines.join(u'\n');
}

} // namespace cardora::test
