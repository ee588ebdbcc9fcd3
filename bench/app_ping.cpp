// How late the real cardora answers the window manager's _NET_WM_PING while
// a user works with it: a window that answers late is frozen for the user.
// A prober on a thread and an X connection of its own pings the card editor
// every 20 ms and times the answer Qt sends back to the root window, while
//   (a) a 2700x2100 PNG diagram and (b) a 4000x3000 JPEG photo, both with
//       labels, are dragged onto the editor in Image Occlusion mode from
//       each kind of source (the link and the picture, as image viewers and
//       browsers offer them; the link only, as file managers do; the picture
//       only), recognised and saved until the notes reach the stub Anki,
//   (e) the same, first of all, for a 50 MP (8660x5774) JPEG photo from a
//       file manager, past the bitmap Qt decodes whole; each drop also gives
//       the time from the drop to the notes and cardora's peak memory
//       (VmHWM, reset before the drop),
//   (c) the hot key is pressed over an editor that is read through the
//       clipboard while a 20 MB picture is on it (xclip),
//   (d) the editor is dragged about with the mouse for 2 s.
// Goal: no answer more than 50 ms later than the worst answer of the idle
// editor. cardora is driven as the end-to-end tests drive it; needs Xvfb
// with a window manager, xdotool and xclip (scripts/bench runs it under
// tests/support/run-x11).
#include "BenchSupport.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "TestRegistry.h"

#include "platform/HttpClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

using namespace cardora;
using namespace cardora::test;

namespace {

constexpr double goalAboveIdleMs = 50.0;
constexpr int patience = 20000;

struct PingFigures {
    QList<double> answers; // ms, one per ping; an unanswered one counts with its age
    int unanswered = 0;
    int errors = 0;

    double worst() const { return answers.isEmpty() ? 0 : *std::max_element(answers.begin(), answers.end()); }
    double p99() const
    {
        if (answers.isEmpty())
            return 0;
        QList<double> sorted = answers;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(qsizetype(std::ceil(double(sorted.size()) * 0.99)) - 1);
    }
};

// Pings a window as a window manager does and times the answers. Its own
// thread and X connection: neither the bench's event loop nor Qt's X
// connection stands between the ping and the answer.
class PingProber {
public:
    PingProber()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Qt sends its answer to the root window for StructureNotify
        // listeners: without this mask no answer ever arrives.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        xcb_flush(m_connection);
    }
    ~PingProber()
    {
        stop();
        xcb_disconnect(m_connection);
    }
    bool ready() const { return !xcb_connection_has_error(m_connection) && m_protocols && m_ping; }

    // Whether the window is mapped now (a hidden Qt window still answers).
    bool isMapped(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return mapped;
    }

    void start(xcb_window_t window)
    {
        stop();
        m_window = window;
        m_stopping = false;
        m_thread = std::thread([this] { run(); });
    }
    PingFigures stop()
    {
        if (m_thread.joinable()) {
            m_stopping = true;
            m_thread.join();
        }
        return m_figures;
    }

private:
    using Clock = std::chrono::steady_clock;

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    static double msSince(Clock::time_point then)
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - then).count();
    }

    void send(uint32_t serial)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = serial; // the "timestamp" comes back unchanged
        event.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

    void run()
    {
        PingFigures figures;
        std::map<uint32_t, Clock::time_point> waiting;
        const auto take = [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == 0) {
                    ++figures.errors;
                } else if (type == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    if (message->format == 32 && message->data.data32[0] == m_ping) {
                        const auto sent = waiting.find(message->data.data32[1]);
                        if (sent != waiting.end()) {
                            figures.answers << msSince(sent->second);
                            waiting.erase(sent);
                        }
                    }
                }
                std::free(event);
            }
        };
        pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        Clock::time_point next = Clock::now();
        while (!m_stopping) {
            if (Clock::now() >= next) {
                const uint32_t serial = ++m_serial;
                waiting[serial] = Clock::now();
                send(serial);
                next += std::chrono::milliseconds(20);
                if (next < Clock::now())
                    next = Clock::now() + std::chrono::milliseconds(20);
            }
            take();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            poll(&socket, 1, int(std::clamp<long long>(left, 0, 20)));
            take();
        }
        // The pings still out get a while to come back; the rest count as
        // late as they are then.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
        while (!waiting.empty() && Clock::now() < deadline) {
            poll(&socket, 1, 10);
            take();
        }
        for (const auto& [serial, sent] : waiting) {
            ++figures.unanswered;
            figures.answers << msSince(sent);
        }
        m_figures = figures;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    xcb_window_t m_window = 0;
    uint32_t m_serial = 0x10000000;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    PingFigures m_figures;
};

void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

void line(const char* what, const PingFigures& figures, double idle)
{
    const double above = figures.worst() - idle;
    std::printf("%s: worst answer %.1f ms, p99 %.1f ms, %.1f ms above idle (goal <= %.0f): %s\n", what,
                figures.worst(), figures.p99(), above, goalAboveIdleMs, above <= goalAboveIdleMs ? "met" : "MISSED");
    std::printf("%c) %lld pings, %d unanswered, %d X errors\n", what[0], static_cast<long long>(figures.answers.size()),
                figures.unanswered, figures.errors);
    std::fflush(stdout);
}

void skip(const char* what, const QString& why)
{
    std::printf("%s: skipped: %s\n", what, qPrintable(why.section(u'\n', 0, 0)));
    std::fflush(stdout);
}

qsizetype linesWith(LangCardoraSession& session, const QString& fragment)
{
    qsizetype count = 0;
    for (const QString& text : session.cardora().lines())
        count += text.contains(fragment) ? 1 : 0;
    return count;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Three labels far apart, each at the end of a leader line to the shape.
QImage labelledDiagram(QList<DiagramLabel>& labels)
{
    labels = {{QStringLiteral("Trachea"), QPoint(620, 60), QPointF(470, 200), {}},
              {QStringLiteral("Bronchus"), QPoint(40, 420), QPointF(360, 360), {}},
              {QStringLiteral("Alveolus"), QPoint(650, 500), QPointF(540, 300), {}}};
    return drawLabelledDiagram(
        [](QPainter& painter) {
            painter.setBrush(QColor(0x4A, 0x9A, 0x6A));
            painter.drawEllipse(QRect(330, 180, 240, 260));
        },
        labels);
}

// The diagram three times as large on a 2700x2100 page, with a shaded
// region as a drawn organ has, so the PNG is not all flat colour.
QString writePngDiagram(const QTemporaryDir& folder)
{
    QList<DiagramLabel> labels;
    const QImage diagram = labelledDiagram(labels);
    QImage page(2700, 2100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(QPoint(0, 150), diagram.scaled(2700, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.drawImage(QPoint(1070, 830), shadingPatch());
    painter.end();
    const QString path = folder.filePath(QStringLiteral("diagram.png"));
    return page.save(path, "PNG") ? path : QString();
}

// A photo (smooth colour with noise, which JPEG keeps large) with the
// diagram's labels on white patches and its lines and shape over it.
QString writeJpegPhoto(const QTemporaryDir& folder, QSize size = QSize(4000, 3000), int quality = 92)
{
    QImage photo = photoTexture(size.width(), size.height());
    QList<DiagramLabel> labels;
    const double scale = size.width() / 900.0;
    const QSize drawn(size.width(), int(600 * scale));
    const QImage diagram = labelledDiagram(labels).scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int top = (size.height() - drawn.height()) / 2;
    QPainter painter(&photo);
    for (const DiagramLabel& label : labels) {
        const QRect box(int(label.box.x() * scale), top + int(label.box.y() * scale), int(label.box.width() * scale),
                        int(label.box.height() * scale));
        painter.fillRect(box.adjusted(-40, -30, 40, 30), Qt::white);
    }
    // White leaves the photo as it is; the text, lines and shape darken it.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawImage(QPoint(0, top), diagram);
    painter.end();
    const QString path = folder.filePath(QStringLiteral("photo-%1x%2.jpg").arg(size.width()).arg(size.height()));
    return photo.save(path, "JPEG", quality) ? path : QString();
}

// A memory figure of the process in MB: "VmRSS" now, "VmHWM" the most
// since the last reset.
double memoryMegabytes(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& text : status.readAll().split('\n')) {
        if (text.startsWith(field + ':'))
            return text.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// From now on the peak counts from what the process holds now.
void resetPeak(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Brings the editor up in Image Occlusion mode, drags the picture onto it,
// saves with Ctrl+Return and waits until the notes have gone to Anki.
bool dropAndSave(LangCardoraSession& session, PingProber& prober, const QString& file, const QString& offer,
                 PingFigures* figures, QString* summary, QString* why)
{
    if (session.editorWindow().isEmpty() || desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty()) {
        if (!session.showEditorFor(QStringLiteral("diagram"))) {
            *why = session.failure();
            return false;
        }
    }
    // The editor opens on the card type it was left on.
    if (!QTest::qWaitFor([&session] { return session.shows(QStringLiteral("Drop Diagram")); }, 2000)
        && !session.switchToImageOcclusion()) {
        *why = session.failure();
        return false;
    }
    // A link is read from its file; a picture alone comes as the source's bytes.
    const QString loaded = offer == QLatin1String("picture") ? QStringLiteral("✅ Extracted image data from drop")
                                                             : QStringLiteral("✅ Loaded local image");
    const QString created = QStringLiteral("✅ Created ");
    const QString failed = QStringLiteral("❌ Image occlusion failed");
    const qsizetype loadedBefore = linesWith(session, loaded);
    const qsizetype endedBefore = linesWith(session, created) + linesWith(session, failed);
    const qsizetype notesBefore = session.sandbox.anki.addedNotes().size();
    const qint64 pid = session.cardora().processId();
    resetPeak(pid);
    const double before = memoryMegabytes(pid, "VmRSS");

    prober.start(session.editorWindow().toUInt());
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    if (!session.dragPictureOntoField(file, {QStringLiteral("Drop Diagram")}, offer)) {
        prober.stop();
        *why = session.failure();
        return false;
    }
    if (!QTest::qWaitFor([&] { return linesWith(session, loaded) > loadedBefore; }, 60000)) {
        prober.stop();
        *why = QStringLiteral("the dropped picture was not loaded");
        return false;
    }
    const double loadedSeconds = double(sinceDrop.elapsed()) / 1000.0;
    if (!session.waitForEditorFocus()) {
        prober.stop();
        *why = session.failure();
        return false;
    }
    QElapsedTimer sinceSave;
    sinceSave.start();
    desktop::pressKeys(QStringLiteral("ctrl+Return"));
    const bool ended = QTest::qWaitFor(
        [&] { return linesWith(session, created) + linesWith(session, failed) > endedBefore; }, 300000);
    const double savedSeconds = double(sinceSave.elapsed()) / 1000.0;
    const double seconds = double(sinceDrop.elapsed()) / 1000.0;
    *figures = prober.stop();
    if (!ended) {
        *why = QStringLiteral("no notes were made within 5 minutes");
        return false;
    }
    *summary = QStringLiteral("%1 MB, loaded %2 s after the drop, %3 notes in Anki %4 s after Ctrl+Return (%5 s "
                              "from the drop), cardora's peak memory %6 MB (%7 MB before the drop), the source %8 "
                              "for the picture%9")
                   .arg(double(QFileInfo(file).size()) / (1024.0 * 1024.0), 0, 'f', 1)
                   .arg(loadedSeconds, 0, 'f', 1)
                   .arg(session.sandbox.anki.addedNotes().size() - notesBefore)
                   .arg(savedSeconds, 0, 'f', 1)
                   .arg(seconds, 0, 'f', 1)
                   .arg(memoryMegabytes(pid, "VmHWM"), 0, 'f', 0)
                   .arg(before, 0, 'f', 0)
                   .arg(session.pictureSourceLines().contains(QStringLiteral("picture asked for"))
                            ? QStringLiteral("was asked")
                            : QStringLiteral("was not asked"))
                   .arg(linesWith(session, failed) > 0 ? QStringLiteral(" (cardora said the occlusion failed)")
                                                       : QString());
    return true;
}

// The X window of another program's field whose window class puts the
// capture on the clipboard road.
QString clipboardReadWindow()
{
    const QStringList found = desktop::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--class"), QStringLiteral("^Code$")})
                                  .split(u'\n', Qt::SkipEmptyParts);
    return found.isEmpty() ? QString() : found.last();
}

bool clipboardOffers(const QString& target)
{
    QProcess targets;
    targets.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                            QStringLiteral("clipboard"), QStringLiteral("-t"), QStringLiteral("TARGETS")});
    targets.waitForFinished(5000);
    return targets.readAllStandardOutput().contains(target.toUtf8());
}

int run(PingProber& prober)
{
    LangCardoraSession session;
    prepareOcclusionDeck(session.sandbox, QStringLiteral("Anatomy"), true);
    if (!session.start() || !session.showEditorFor(QStringLiteral("heart"))) {
        say(QStringLiteral("cardora could not be driven: ") + session.failure());
        return 1;
    }
    QTest::qWait(500);

    prober.start(session.editorWindow().toUInt());
    QTest::qWait(2000);
    const PingFigures idleFigures = prober.stop();
    const double idle = idleFigures.worst();
    std::printf("idle: worst answer %.1f ms, p99 %.1f ms (%lld pings, %d unanswered)\n", idle, idleFigures.p99(),
                static_cast<long long>(idleFigures.answers.size()), idleFigures.unanswered);
    std::fflush(stdout);
    if (idleFigures.answers.size() == idleFigures.unanswered) {
        say(QStringLiteral("cardora never answered a ping"));
        return 1;
    }

    QTemporaryDir pictures;
    struct Picture {
        char tag;
        const char* what;
        QString file;
    };
    // What users' programs offer when a picture is dragged out of them.
    struct Offer {
        const char* name;
        const char* what;
    };
    const Offer offers[] = {{"both", "link and picture, PNG encoded on request (image viewer, browser)"},
                            {"link", "link only (file manager)"},
                            {"picture", "picture only, PNG encoded on request (the source's encoding is waited for)"}};
    // The largest first: its peak memory is none of the others' leftovers.
    for (const Picture& picture :
         {Picture{'e', "8660x5774 (50 MP) JPEG photo", writeJpegPhoto(pictures, QSize(8660, 5774), 90)},
          Picture{'a', "2700x2100 PNG diagram", writePngDiagram(pictures)},
          Picture{'b', "4000x3000 JPEG photo", writeJpegPhoto(pictures)}}) {
        for (const Offer& offer : offers) {
            // A file manager is where a camera's photos come from.
            if (picture.tag == 'e' && QByteArray(offer.name) != "link")
                continue;
            const QByteArray what = QByteArray(1, picture.tag) + ") " + picture.what + " dropped (" + offer.what
                + "), recognised and saved";
            PingFigures figures;
            QString summary;
            QString why;
            if (picture.file.isEmpty())
                skip(what.constData(), QStringLiteral("the picture could not be written"));
            else if (!dropAndSave(session, prober, picture.file, QString::fromLatin1(offer.name), &figures, &summary, &why))
                skip(what.constData(), why);
            else {
                std::printf("%c) %s\n", picture.tag, qPrintable(summary));
                line(what.constData(), figures, idle);
            }
            // The editor closes after a save; a failed road may leave it open.
            if (!desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty())
                desktop::pressKeys(QStringLiteral("Escape"));
            if (!QTest::qWaitFor([] { return desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(); }, 5000))
                std::printf("%c) the editor stayed open\n", picture.tag);
        }
    }

    // The hot key over a program read through the clipboard (its window class
    // says so) while a 20 MB picture is on the clipboard: the capture saves
    // that picture, copies, and puts it back.
    const char* capture = "c) hot key over a clipboard-read program with a 20 MB picture on the clipboard";
    {
        const QString large = pictures.filePath(QStringLiteral("large.png"));
        QProcess xclip;
        LangChildWindow other(QStringLiteral("selection_window"),
                              {QStringLiteral("Code"), QStringLiteral("capture"), QStringLiteral("select")});
        QString window;
        QString why;
        if (!writeFile(large, noisePng())) {
            why = QStringLiteral("the picture could not be written");
        } else {
            xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                  QStringLiteral("image/png"), QStringLiteral("-i"), large});
            if (!QTest::qWaitFor([] { return clipboardOffers(QStringLiteral("image/png")); }, patience))
                why = QStringLiteral("xclip did not take the clipboard (is xclip installed?)");
            else if (!QTest::qWaitFor([&] { return !(window = clipboardReadWindow()).isEmpty(); }, patience))
                why = QStringLiteral("the other program's window did not show");
            else if (!QTest::qWaitFor([&] { return desktop::activeWindow() == window; }, patience))
                why = QStringLiteral("the other program's window did not get the focus");
        }
        if (!why.isEmpty()) {
            skip(capture, why);
        } else {
            const xcb_window_t editor = session.editorWindow().toUInt();
            const bool mapped = prober.isMapped(editor);
            const QString shown = QStringLiteral("🪟 Showing overlay");
            const QStringList ends{QStringLiteral("♻️ Restored old clipboard content"),
                                   QStringLiteral("📋 Clipboard changed since the capture"),
                                   QStringLiteral("Clipboard owner did not answer"),
                                   QStringLiteral("❌ Clipboard method failed")};
            const auto endsSeen = [&] {
                qsizetype count = 0;
                for (const QString& end : ends)
                    count += linesWith(session, end);
                return count;
            };
            const qsizetype shownBefore = linesWith(session, shown);
            const qsizetype endsBefore = endsSeen();
            const qsizetype savedBefore = linesWith(session, QStringLiteral("📋 Saved old clipboard"));

            prober.start(editor);
            desktop::pressKeys(QStringLiteral("ctrl+alt+a"));
            const bool showed = QTest::qWaitFor(
                [&] {
                    return linesWith(session, shown) > shownBefore
                        && desktop::visibleWindowsNamed(QStringLiteral("Cardora")).size() == 1;
                },
                60000);
            const bool ended = showed && QTest::qWaitFor([&] { return endsSeen() > endsBefore; }, 60000);
            QTest::qWait(500);
            const PingFigures figures = prober.stop();
            if (!showed) {
                skip(capture, QStringLiteral("the editor did not show"));
            } else {
                say(QStringLiteral("c) pinged the editor's window, %1 when the hot key was pressed; the picture was "
                                   "%2 saved, %3")
                        .arg(mapped ? QStringLiteral("shown") : QStringLiteral("hidden (unmapped)"),
                             linesWith(session, QStringLiteral("📋 Saved old clipboard")) > savedBefore
                                 ? QStringLiteral("read and")
                                 : QStringLiteral("not"),
                             ended ? QStringLiteral("the clipboard road ended") : QStringLiteral("the clipboard road did not end")));
                line(capture, figures, idle);
            }
        }
        if (xclip.state() != QProcess::NotRunning) {
            xclip.kill();
            xclip.waitForFinished(5000);
        }
    }

    // The editor dragged by its header strip with the button held: the
    // window manager moves it, cardora follows every configure.
    const char* drag = "d) the editor dragged about with the mouse for 2 s";
    if (desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty() && !session.showEditorFor(QStringLiteral("drag"))) {
        skip(drag, session.failure());
    } else if (const std::optional<QRect> frame = desktop::windowGeometry(session.editorWindow()); !frame) {
        skip(drag, QStringLiteral("the editor's place is unknown"));
    } else {
        const QPoint grip(frame->center().x(), frame->top() + 12);
        QList<QPoint> places;
        prober.start(session.editorWindow().toUInt());
        desktop::xdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y()),
                          QStringLiteral("mousedown"), QStringLiteral("1")});
        QElapsedTimer dragging;
        dragging.start();
        for (int step = 1; dragging.elapsed() < 2000; ++step) {
            const QPoint to = grip + QPoint(int(120 * std::sin(step * 0.12)), int(80 * std::sin(step * 0.07)));
            desktop::xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
            if (step % 25 == 0) {
                if (const auto now = desktop::windowGeometry(session.editorWindow()))
                    places << now->topLeft();
            }
            QTest::qWait(5);
        }
        desktop::releaseButton();
        QTest::qWait(300);
        const PingFigures figures = prober.stop();
        int moved = 0;
        for (const QPoint& place : places)
            moved = std::max(moved, (place - frame->topLeft()).manhattanLength());
        say(QStringLiteral("d) the editor went up to %1 px from where it stood%2")
                .arg(moved)
                .arg(moved == 0 ? QStringLiteral(" (the drag did not move it)") : QString()));
        line(drag, figures, idle);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The other programs' windows are copies of this executable.
    if (const std::optional<int> child = runChildIfAsked(QApplication::arguments()))
        return *child;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("needs an X server\n");
        return 1;
    }
    int result = 1;
    {
        PingProber prober;
        if (!prober.ready())
            std::printf("no X connection for the prober\n");
        else
            result = run(prober);
    }
    HttpClient::endProcessClient();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
