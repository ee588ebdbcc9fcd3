// How late the real cardora answers the window manager's ping (the EWMH
// _NET_WM_PING, sent to the card editor every 20 ms from a thread and an X
// connection of its own) while
//   (a) a 2700x2100 PNG diagram and (b) a 4000x3000 JPEG photo, both with
//       labels, are dropped on the editor, recognised and saved as
//       image-occlusion notes (a stub Anki in this process takes them),
//   (c) a capture meets a 20 MB picture on the clipboard,
//   (d) the editor is dragged about for 2 s,
// against the same editor idle in the same run. Goal: no answer later than
// 50 ms above the idle figure. Needs Xvfb with a window manager, xdotool and
// xclip (scripts/bench runs it under tests/support/run-x11). The first
// argument is the cardora binary to measure (the build's by default).
#include "BenchStats.h"
#include "StubAnkiConnect.h"

#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Connection.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>

using namespace cardora;
using namespace cardora::test;

namespace {

// Times how fast cardora's editor window answers pings while it is under load, and compares each
// load with the same editor at rest. The main thread drives the session through xdotool and fake
// key presses and serves the stub Anki from its event loop, while the Pinger thread sends pings
// and notes the delays. Each load is bracketed by begin() and end(), whose list becomes one Phase.
// The idle phase has to be the first in the list, because the report takes its worst answer as the
// baseline. With --picture-source the same program is instead the small window a picture is
// dragged from.
constexpr int pingEveryMs = 20;
constexpr double goalAboveIdleMs = 50.0;

// Tests the condition before the deadline, so one that already holds succeeds even with no time
// left. Between tests it runs the event loop for up to 5 ms; that is what reads cardora's output
// and lets the stub Anki reply, so a plain sleep here would stall the very things being waited
// for.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Waits on a condition that never holds, so the full time passes while events are still handled.
void pause(int ms)
{
    spinUntil([] { return false; }, ms);
}

// Blocks this thread without running its event loop, for 10 s at most. If xdotool cannot be
// started the result is an empty string, which callers read as "no such window".
QString xdotool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// ---- the pinger: its own connection and thread, so what this process does
// meanwhile (the stub Anki decoding uploads) never delays a ping or its answer.
class Pinger {
public:
    Pinger()
    {
        // The atoms and the event mask are set up before the thread exists, since run() reads them
        // without a lock. The thread is started in the body, not in the initialiser list, so that
        // the members declared after m_thread are already built.
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        // Answers go to the root window for whoever follows its children.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_thread = std::thread([this] { run(); });
    }
    ~Pinger()
    {
        // The loop sees the flag after its poll of at most 2 ms. The join must come before the
        // disconnect because run() uses the connection until it returns.
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_connection);
    }

    // Zero, the value at the start, means no window yet, and run() then sends nothing.
    void setTarget(quint32 window) { m_target = window; }

    // Starts a phase: the answers from now on.
    void begin()
    {
        // Emptying m_pending as well keeps phases apart: an answer to a ping sent before this
        // point finds no entry and is dropped.
        std::lock_guard lock(m_mutex);
        m_latencies.clear();
        m_pending.clear();
        m_measuring = true;
    }
    // Ends the phase; a ping still unanswered counts with its wait so far.
    QList<double> end()
    {
        std::lock_guard lock(m_mutex);
        m_measuring = false;
        QList<double> out = m_latencies;
        const qint64 now = m_clock.nsecsElapsed();
        // A ping sent 300 ms ago and not answered adds 300.0. Without this a window that hangs
        // until the end of the phase would look fast, since its late answers would be missing from
        // the list.
        for (const auto& [id, sent] : m_pending)
            out.append(double(now - sent) / 1e6);
        return out;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        // Asks the server to create the atom if it does not exist yet, and waits for the reply.
        // The reply is malloc'ed by xcb and belongs to the caller; without one the atom is 0.
        auto cookie = xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }

    void send(quint32 id)
    {
        // The window answers by sending the same message back to the root window, so whatever is
        // in data32[1], by the protocol a timestamp, returns unchanged. Here it carries the ping's
        // id, which is how run() matches an answer to its sending time.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_target;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = id;
        event.data.data32[2] = m_target;
        xcb_send_event(m_connection, 0, m_target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

    // Sends and receives on one thread. A ping goes out every 20 ms whether or not the earlier
    // ones were answered, so a stalled window collects several pending pings, each with its own
    // wait.
    void run()
    {
        m_clock.start();
        // The ids keep rising through all phases, so a late answer from one phase cannot be taken
        // for a ping of the next.
        quint32 next = 1000;
        qint64 nextSend = 0;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (!m_stop) {
            const qint64 now = m_clock.nsecsElapsed();
            if (now >= nextSend) {
                // Counted from now rather than from the time that was due, so a late turn of the
                // loop is not followed by a burst of pings.
                nextSend = now + qint64(pingEveryMs) * 1000000;
                if (m_target) {
                    // The lock makes the test of m_measuring and the new entry one step as seen
                    // from begin() and end(). Outside a phase the ping is still sent but not
                    // recorded.
                    std::lock_guard lock(m_mutex);
                    if (m_measuring)
                        m_pending[next] = now;
                    send(next++);
                }
            }
            ::poll(&fd, 1, 2);
            // Empties the whole queue: xcb may have read several events at once, and poll() would
            // not report those again as the socket is already drained.
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                // The top bit marks events that came through SendEvent, as these answers do, so it
                // is masked off before comparing the type.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    if (message->window == m_root && message->data.data32[0] == m_ping) {
                        std::lock_guard lock(m_mutex);
                        const auto found = m_pending.find(message->data.data32[1]);
                        if (found != m_pending.end()) {
                            m_latencies.append(double(m_clock.nsecsElapsed() - found->second) / 1e6);
                            m_pending.erase(found);
                        }
                    }
                }
                free(event);
            }
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    std::atomic<quint32> m_target{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    QElapsedTimer m_clock;
    // Guards m_measuring, m_pending and m_latencies, which both threads use; m_target and m_stop
    // are atomic and need no lock.
    std::mutex m_mutex;
    bool m_measuring = false;
    // Ping id to sending time, in nanoseconds of m_clock.
    std::map<quint32, qint64> m_pending;
    QList<double> m_latencies;
};

// ---- pictures

// Labels far apart (no two stacked within 30 px), so no grouping is asked of the AI.
const QStringList labelWords{QStringLiteral("Nucleus"), QStringLiteral("Ribosome"), QStringLiteral("Cytoplasm"),
                             QStringLiteral("Vacuole"), QStringLiteral("Membrane"), QStringLiteral("Centriole")};

void drawLabels(QPainter& painter, const QSize& size, int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    for (int i = 0; i < labelWords.size(); ++i) {
        // Three columns and two rows, each label shifted 20 px further than the last. On the
        // 2700x2100 diagram label 4 lands at x = 225 + 900 + 80 = 1205 and y = 350 + 1050 = 1400.
        const QPoint at(size.width() / 12 + (i % 3) * size.width() / 3 + i * 20,
                        size.height() / 6 + (i / 3) * size.height() / 2);
        const QRect box = painter.boundingRect(QRect(at, QSize(size.width() / 3, pixelSize * 2)),
                                               Qt::AlignLeft | Qt::AlignTop, labelWords.at(i));
        painter.fillRect(box.adjusted(-pixelSize / 2, -pixelSize / 3, pixelSize / 2, pixelSize / 3), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, labelWords.at(i));
        painter.setPen(QPen(Qt::darkGray, 4));
        // The pointer line starts half a letter height below the text, beyond the white panel's
        // third, so it does not run through the label.
        painter.drawLine(box.bottomLeft() + QPoint(0, pixelSize / 2), box.bottomLeft() + QPoint(pixelSize * 3, pixelSize * 4));
    }
}

QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray pngDiagram()
{
    QImage image(2700, 2100, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF1, 0xE8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xD9, 0x8A, 0x6A));
    painter.setPen(QPen(QColor(0x80, 0x40, 0x30), 8));
    painter.drawEllipse(QRect(700, 500, 1300, 1100));
    painter.setBrush(QColor(0x6A, 0x8A, 0xD9));
    painter.drawEllipse(QRect(1150, 850, 400, 380));
    drawLabels(painter, image.size(), 44);
    return encode(image, "PNG");
}

QByteArray jpegPhoto()
{
    // A photo's texture: smooth colour with noise, which JPEG keeps large.
    QImage image(4000, 3000, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run, so that results can be compared.
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One noise value of 0 to 39 goes to all three channels, which varies brightness and
            // not hue. The largest sums are 60 + 119 + 39 = 218 for red and 90 + 99 + 39 = 228 for
            // green, so no channel passes 255.
            const int noise = int(random.bounded(40));
            line[x] = qRgb(60 + x * 120 / 4000 + noise, 90 + y * 100 / 3000 + noise, 70 + noise);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawLabels(painter, image.size(), 64);
    painter.end();
    return encode(image, "JPEG", 92);
}

// Noise does not compress: about 20 MB of PNG.
QByteArray largePicture()
{
    // 2600 x 2600 pixels with three random bytes each are 20,280,000 bytes, which main prints as
    // about 19.3 MB because it divides by 1024 twice.
    QImage image(2600, 2600, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return encode(image, "PNG", 0);
}

// ---- the drag source: this program again, as another program's window that
// lets a picture file be dragged out of it.
class PictureSource : public QLabel {
public:
    explicit PictureSource(const QString& path) : m_path(path)
    {
        setText(QStringLiteral("picture"));
        // occlusionRun presses at (80, 60), the middle of this fixed size.
        setFixedSize(160, 120);
        setWindowTitle(QStringLiteral("Picture Source"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts once the pointer is far enough from the press. exec() runs an event loop
        // of its own until the drop, so m_dragging stops moves that arrive meanwhile from starting
        // a second drag.
        if (!(event->buttons() & Qt::LeftButton) || m_dragging
            || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        // Offers only the file's URL and no image data, so the receiver has to open the file
        // itself.
        data->setUrls({QUrl::fromLocalFile(m_path)});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        m_dragging = false;
    }

private:
    QString m_path;
    QPoint m_pressedAt;
    bool m_dragging = false;
};

int runPictureSource(const QString& path)
{
    PictureSource window(path);
    window.move(20, 20);
    window.show();
    // Runs once the event loop turns, and prints the id that occlusionRun waits for. The flush is
    // needed because stdout is a pipe there and would otherwise hold the line back.
    QTimer::singleShot(0, &window, [&window] {
        std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    return QApplication::exec();
}

// ---- the session: cardora in a home of its own, Anki answering from here

struct Session {
    // Declared first and so deleted last, after the process that uses these folders has ended.
    QTemporaryDir root;
    StubAnkiConnect anki;
    QProcess cardora;
    QByteArray output;
    xcb_connection_t* x = nullptr;
    quint32 editor = 0;

    bool start(const QString& binary)
    {
        for (const char* folder : {"home", "config/CardoraSystem", "data/CardoraSystem", "cache", "runtime"})
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile defaults(root.filePath(QStringLiteral("config/CardoraSystem/Cardora.ini")));
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write("[General]\nhasCompletedOnboarding=true\nonboardingCompletedBundlePath=" + binary.toUtf8() + "\n");
        // Closed here because the block below opens the same file again through UserDefaults. That
        // block ends before cardora is started, so the preferences are in place by then.
        defaults.close();
        {
            UserDefaults userDefaults(root.filePath(QStringLiteral("config/CardoraSystem/Cardora.ini")));
            PreferencesManager preferences(root.filePath(QStringLiteral("data/CardoraSystem")), userDefaults);
            preferences.setAiGenerationEnabled(false);
            preferences.setCardType(QStringLiteral("Image Occlusion"));
            preferences.setMainWindowPosition(QPointF(400, 120));
            preferences.setMainWindowSize(QSizeF(560, 640));
        }
        anki.addModel(QStringLiteral("Image Occlusion Enhanced"),
                      {"ID (hidden)", "Header", "Image", "Question Mask", "Footer", "Remarks", "Sources", "Extra 1",
                       "Extra 2", "Answer Mask", "Original Mask"});

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited platform choice such as offscreen would keep cardora's windows off the X
        // server that is being pinged.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("CARDORA_ANKICONNECT_URL"), anki.url().toString());
        env.insert(QStringLiteral("CARDORA_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.remove(QStringLiteral("CARDORA_UPDATE_FEED_URL"));
        env.remove(QStringLiteral("CARDORA_ANALYTICS_KEY"));
        // Connected before the start so that no line is missed. The output is kept for the whole
        // run, which is why later waits count a line's occurrences instead of just looking for it.
        QObject::connect(&cardora, &QProcess::readyReadStandardOutput,
                         [this] { output += cardora.readAllStandardOutput(); });
        cardora.setProcessEnvironment(env);
        cardora.setStandardErrorFile(QProcess::nullDevice());
        cardora.start(binary, {});
        x = xcb_connect(nullptr, nullptr);
        return spinUntil([this] { return output.contains("✅ Hotkeys registered"); }, 30000)
               && spinUntil([this] { return output.contains("📚 Fetched"); }, 30000);
    }

    ~Session()
    {
        // Killed and waited for here, before the members it depends on, the stub Anki and the
        // folders, are destroyed.
        cardora.kill();
        cardora.waitForFinished(5000);
        if (x)
            xcb_disconnect(x);
    }

    void key(uint8_t type, xcb_keycode_t code)
    {
        xcb_test_fake_input(x, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // Fakes Ctrl+Alt+A by key codes. AC01 is the XKB name of the key where a US layout has A, with
    // 38 as the fallback. The modifiers go down first and come up last, and the flush sends what
    // xcb has buffered.
    void pressHotkey()
    {
        constexpr xcb_keycode_t controlL = 37, altL = 64;
        const auto a = xcb_keycode_t(cardora::x11::keyCodeOfKeyName("AC01").value_or(38));
        key(XCB_KEY_PRESS, controlL);
        key(XCB_KEY_PRESS, altL);
        key(XCB_KEY_PRESS, a);
        key(XCB_KEY_RELEASE, a);
        key(XCB_KEY_RELEASE, altL);
        key(XCB_KEY_RELEASE, controlL);
        xcb_flush(x);
    }

    // More than a test: on success it also stores the active window's id in editor, which
    // hideEditor and editorFrame rely on. On failure the earlier id stays.
    bool editorShown()
    {
        const QString active = xdotool({QStringLiteral("getactivewindow")});
        if (active.isEmpty() || xdotool({QStringLiteral("getwindowname"), active}) != QLatin1String("Cardora"))
            return false;
        editor = active.toUInt();
        return true;
    }

    bool showEditor()
    {
        // Counted before the key press, as the lines of earlier showings are still in the output.
        // The second wait is for the window to become the active one, which may happen after the
        // line is printed.
        const qsizetype before = output.count("✅ Overlay window shown");
        pressHotkey();
        return spinUntil([&] { return output.count("✅ Overlay window shown") > before; }, 15000)
               && spinUntil([this] { return editorShown(); }, 10000);
    }

    bool hideEditor()
    {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        // No active window at all gives 0, which differs from the editor's id and so also counts
        // as hidden.
        return spinUntil([this] { return xdotool({QStringLiteral("getactivewindow")}).toUInt() != editor; }, 5000);
    }

    // xdotool prints lines such as WIDTH=560, split here at the equals sign. A missing line reads
    // as 0.
    QRect editorFrame()
    {
        const QStringList lines = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                           QString::number(editor)}).split(u'\n');
        QMap<QString, int> values;
        for (const QString& line : lines)
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }
};

struct Phase {
    QString name;
    QList<double> latencies;
};

double worstOf(const QList<double>& values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Nearest rank: of 150 values the 0.99 share is 148.5, rounded up to the 149th, at index 148. The
// list is taken by value because it is sorted, and the share must be above 0 or the index would be
// -1.
double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qsizetype(std::ceil(double(values.size()) * share)) - 1);
}

// Drags the picture file out of another window onto the editor, saves, and
// waits until Anki has the notes and the editor is gone.
bool occlusionRun(Session& session, const QString& file, const QString& program, int* notes)
{
    if (!session.showEditor())
        return false;
    QProcess source;
    QByteArray sourceOutput;
    QObject::connect(&source, &QProcess::readyReadStandardOutput, [&] { sourceOutput += source.readAllStandardOutput(); });
    source.start(program, {QStringLiteral("--picture-source"), file});
    if (!spinUntil([&] { return sourceOutput.contains("window "); }, 10000))
        return false;
    pause(300);
    const QString window = QString::fromLatin1(sourceOutput.split(' ').value(1).trimmed());
    const QRect frame = session.editorFrame();
    // An eighth of the height below the middle, 80 px for a 640 px editor.
    const QPoint target = frame.center() + QPoint(0, frame.height() / 8);
    const qsizetype loadedBefore = session.output.count("✅ Loaded local image");
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("80"), QStringLiteral("60"),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    // Small moves with the button held, to pass the drag distance: after the steps the pointer is
    // 10, 12, 22 and 24 px away, counted as x plus y.
    for (int step = 1; step <= 4; ++step)
        xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("6"),
                 QString::number(step % 2 ? 4 : -4)});
    // The pointer stops short of the target, reaches it, then moves one more pixel. The drag
    // source tells the window below about the drag as the pointer moves, and the pauses leave time
    // for its reply before the button is released.
    xdotool({QStringLiteral("mousemove"), QString::number(target.x() - 20), QString::number(target.y() - 10)});
    pause(100);
    xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y())});
    pause(200);
    xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("1"), QStringLiteral("0")});
    pause(200);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const bool loaded = spinUntil([&] { return session.output.count("✅ Loaded local image") > loadedBefore; }, 20000);
    // Ended only after the wait for the load, because the dropped data is handed over by this
    // process.
    source.kill();
    source.waitForFinished(3000);
    if (!loaded) {
        std::printf("   the drop did not reach the editor\n");
        return false;
    }
    // The key press below goes to the active window, so the editor has to be that again after the
    // drag.
    spinUntil([&] { return session.editorShown(); }, 5000);
    const qsizetype before = session.anki.addedNotes().size();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")});
    // Done when one note per label has arrived. The failure line ends the wait too, so a failed
    // run does not sit out the three minutes; the note count tells the two apart.
    const bool saved = spinUntil(
        [&] {
            return session.anki.addedNotes().size() >= before + labelWords.size()
                   || session.output.contains("❌ Image occlusion failed");
        },
        180000);
    *notes = int(session.anki.addedNotes().size() - before);
    // The editor closes after the last note.
    pause(500);
    return saved;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 2 && QByteArray(argv[1]) == "--picture-source") {
        QApplication app(argc, argv);
        return runPictureSource(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    const QString binary = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(CARDORA_BINARY);
    const QString program = QCoreApplication::applicationFilePath();
    QTemporaryDir pictures;
    const QString diagramFile = pictures.filePath(QStringLiteral("diagram.png"));
    const QString photoFile = pictures.filePath(QStringLiteral("photo.jpg"));
    const QString largeFile = pictures.filePath(QStringLiteral("large.png"));
    // All three pictures are built and encoded before cardora starts, so this work falls in no
    // measured phase.
    for (const auto& [path, bytes] : {std::pair{diagramFile, pngDiagram()}, std::pair{photoFile, jpegPhoto()},
                                      std::pair{largeFile, largePicture()}}) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        std::printf("picture %s: %.1f MB\n", qPrintable(QFileInfo(path).fileName()),
                    double(bytes.size()) / (1024.0 * 1024.0));
    }

    Session session;
    if (!session.start(binary)) {
        std::printf("cardora did not start with its hot key and Anki\n");
        return 1;
    }
    Pinger pinger;
    QList<Phase> phases;

    // Idle: the editor shown, nothing happening.
    if (!session.showEditor()) {
        std::printf("the editor did not show\n");
        return 1;
    }
    pinger.setTarget(session.editor);
    pause(500);
    // Three seconds at one ping every 20 ms give about 150 samples.
    pinger.begin();
    pause(3000);
    phases.append({QStringLiteral("idle editor"), pinger.end()});
    session.hideEditor();

    for (const auto& [name, file] : {std::pair{QStringLiteral("2700x2100 PNG diagram dropped and saved"), diagramFile},
                                     std::pair{QStringLiteral("4000x3000 JPEG photo dropped and saved"), photoFile}}) {
        int notes = 0;
        // The phase spans the whole run, from the hot key to the pause after the last note.
        pinger.begin();
        const bool done = occlusionRun(session, file, program, &notes);
        phases.append({name, pinger.end()});
        std::printf("%s: %s, %d notes\n", qPrintable(name), done ? "done" : "FAILED", notes);
        if (session.editorShown())
            session.hideEditor();
    }

    // A 20 MB picture on the clipboard while the hot key captures.
    QProcess xclip;
    // With -quiet xclip stays in the foreground, so it remains this process's child and can be
    // killed below. It serves the picture to whoever asks for the clipboard for as long as it
    // lives.
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"), largeFile});
    pause(1000);
    {
        pinger.begin();
        const bool shown = session.showEditor();
        pause(1000);
        phases.append({QStringLiteral("capture with a 20 MB picture on the clipboard"), pinger.end()});
        if (!shown)
            std::printf("capture with a picture on the clipboard: the editor did not show\n");
        session.hideEditor();
    }
    xclip.kill();
    xclip.waitForFinished(3000);

    // The editor dragged about by its background for 2 s.
    if (session.showEditor()) {
        const QRect frame = session.editorFrame();
        pinger.begin();
        xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()), QString::number(frame.top() + 14),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        // 100 steps with 20 ms pauses make the 2 s, plus the time xdotool takes. The pointer
        // swings 100 px right and back twice and 20 px down and back five times, ending where it
        // began.
        for (int step = 0; step < 100; ++step) {
            xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(step % 50 < 25 ? 4 : -4),
                     QString::number(step % 20 < 10 ? 2 : -2)});
            pause(20);
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        pause(500);
        phases.append({QStringLiteral("editor dragged for 2 s"), pinger.end()});
        session.hideEditor();
    }

    // The worst idle answer, not the average, is the baseline: with 8 ms here, a phase whose worst
    // is 57 ms is 49 above and meets the goal, while 59 ms misses it.
    const double idle = worstOf(phases.first().latencies);
    for (const Phase& phase : phases) {
        printTimings(qPrintable(QStringLiteral("ping answer, ") + phase.name), phase.latencies);
        const double worst = worstOf(phase.latencies);
        std::printf("%s: worst answer %.1f ms, p99 %.1f ms, %.1f ms above idle (goal <= %.0f): %s\n",
                    qPrintable(phase.name), worst, percentile(phase.latencies, 0.99), worst - idle, goalAboveIdleMs,
                    phase.name == QLatin1String("idle editor") ? "-" : (worst - idle <= goalAboveIdleMs ? "met" : "MISSED"));
    }
    // Missed goals show only in the printed text; the exit code 1 above is for a session or an
    // editor that did not come up.
    return 0;
}
