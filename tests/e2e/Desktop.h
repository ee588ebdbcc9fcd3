#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace cardora::test {

// What a user does on the X desktop, through xdotool and xprop.
namespace desktop {
QString xdotool(const QStringList& args);
QString activeWindow();
// The top-level window that holds the X input focus (a program's focus
// window inside it counts as it); empty when none does.
QString focusWindow();
// The process that shows the window; 0 when it does not say.
qint64 windowProcess(const QString& window);
// A window as the window manager knows it (title, class, process, type),
// for failure messages.
QString describeWindow(const QString& window);
// Visible windows whose title is exactly the text.
QStringList visibleWindowsNamed(const QString& title);
void pressKeys(const QString& keys);
// A window's place and size on the screen.
std::optional<QRect> windowGeometry(const QString& window);
void typeText(const QString& text);
void click(QPoint point);
// The colour the screen shows at the point.
QColor pixelAt(QPoint point);
// Holds the left button down in a window (x, y inside it), moves the
// pointer a little so the window starts a drag, then on to the target.
void startDragFromWindow(const QString& window, QPoint inside, QPoint target);
// Moves the pointer by a pixel, so the target answers the drag at its place again.
void nudgePointer();
void releaseButton();

// Cardora's shown windows (its icon in a tray, its menus, its panels).
QStringList visibleCardoraWindows();
// Cardora's icon in a tray host: its small window docked there.
std::optional<QRect> trayIcon();
// A tray menu of cardora's shows: an override-redirect window (the window
// manager leaves menus be) larger than the icon.
bool trayMenuShown();
void clickTrayIcon(int button = 1);
// Every shown window of cardora with its frame, for failure messages.
QString describeCardoraWindows();
} // namespace desktop

// A system tray host at the top of the screen, as a panel offers one.
class TrayHost {
public:
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    bool started();
    // Its panel is up (it owns the tray selection before it maps the panel).
    static bool ready();

private:
    QProcess m_process;
};

// A window of another program, run from this test executable as
// `--child <name> args...`. It prints "window <id>" once shown, and more
// lines as things happen to it.
class LangChildWindow : public QObject {
    Q_OBJECT
public:
    LangChildWindow(const QString& child, const QStringList& arguments);
    ~LangChildWindow() override;

    // The X window id in decimal, once shown; empty before.
    QString window() const { return m_window; }
    bool hasLine(const QString& line) const { return m_lines.contains(line); }
    const QStringList& lines() const { return m_lines; }

private:
    void read();

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    QString m_window;
};

namespace desktop {
// Once the other program's window shows and has the focus, the hot key:
// the card editor's window once it shows with the focus; empty, with the
// step that did not happen within the wait limit in why, otherwise.
QString editorOver(const LangChildWindow& other, QString* why = nullptr);
} // namespace desktop

// A session bus of its own for cardora: the only things that can be started
// on it are the accessibility bus and a keyring's password prompt (no Secret
// Service unless a test starts one, so a signed-in
// sandbox's session is read from its file); Qt programs on it offer their
// widgets there. One for the whole test run, since a screen reader's library
// stays with the first accessibility bus it met.
class LangSessionBus {
public:
    static LangSessionBus& shared();
    ~LangSessionBus();
    LangSessionBus(const LangSessionBus&) = delete;
    LangSessionBus& operator=(const LangSessionBus&) = delete;

    // Empty when the bus did not start.
    QString address() const { return m_address; }
    // The accessibility bus, started on first use; empty when there is none.
    QString accessibilityBus();

private:
    LangSessionBus();

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_accessibilityBus;
};

// The widgets of a program on the shared session bus as the accessibility
// bus shows them to a screen reader: found by the text a user reads on
// them, with their place on the screen.
class LangAccessibleTree {
public:
    explicit LangAccessibleTree(qint64 processId);

    // Screen rectangles of the showing objects named exactly name.
    QList<QRect> rectsNamed(const QString& name) const;
    // The showing object after the one named name among their parent's
    // children: a field under its label, a picker beside its caption.
    std::optional<QRect> nextSiblingOf(const QString& name) const;
    // The text of that object, when it holds text (a field's contents).
    std::optional<QString> textAfter(const QString& name) const;
    // Every showing object's name and role, one a line, for failure messages.
    QString dump() const;

private:
    qint64 m_processId;
};

} // namespace cardora::test
