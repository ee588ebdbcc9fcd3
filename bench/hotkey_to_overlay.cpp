// Time from Ctrl+Alt+A (the X key events, as xdotool sends them through
// XTEST) to the card editor of the real cardora mapped, active and showing
// the text selected in mousepad, read from PRIMARY (no accessibility
// bridge). Escape hides the editor again between presses. Needs an X server with
// a window manager (scripts/bench runs it under Xvfb with openbox).
#include "BenchStats.h"
#include "BenchSupport.h"

#include "platform/x11/X11Connection.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>


namespace {

void key(xcb_connection_t* c, uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// Returns 0 when the property can't be read, for example without a window manager that sets it, so
// callers must not take 0 for a window.
quint32 activeWindow()
{
    return cardora::x11::windowProperty(cardora::x11::rootWindow(), "_NET_ACTIVE_WINDOW").value_or(0);
}

// A window without the property gives an empty string, which matches none of the titles waited
// for.
QString windowName(quint32 window)
{
    const auto name = cardora::x11::property(window, cardora::x11::atom("_NET_WM_NAME"), cardora::x11::atom("UTF8_STRING"));
    return name ? QString::fromUtf8(*name) : QString();
}

// A user's home where cardora waits in the tray: onboarding done, the AI
// switch off, Anki not running.
QProcessEnvironment sandbox(const QString& root, const QString& binary)
{
    for (const char* folder : {"home", "config/CardoraSystem", "data/CardoraSystem", "cache", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    // The XDG rules ask for a runtime folder that only its owner can use, and Qt complains about
    // wider permissions.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile defaults(root + QStringLiteral("/config/CardoraSystem/Cardora.ini"));
    // The path recorded is that of the very binary started later.
    if (defaults.open(QIODevice::WriteOnly))
        defaults.write("[General]\nhasCompletedOnboarding=true\nonboardingCompletedBundlePath=" + binary.toUtf8() + "\n");
    // Listening without a port number lets the system pick a free one. Once it is closed again,
    // connections to it are refused at once, so cardora doesn't spend time waiting for a service
    // that isn't there.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 deadPort = closed.serverPort();
    closed.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform such as offscreen inherited from the test environment would keep cardora's
    // windows off the X server.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("CARDORA_ANKICONNECT_URL"), QStringLiteral("http://127.0.0.1:%1").arg(deadPort));
    env.insert(QStringLiteral("CARDORA_BACKEND_URL"), QStringLiteral("http://127.0.0.1:%1").arg(deadPort));
    env.remove(QStringLiteral("CARDORA_UPDATE_FEED_URL"));
    env.remove(QStringLiteral("CARDORA_ANALYTICS_KEY"));
    return env;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    xcb_connection_t* c = cardora::x11::connection();
    if (!c || !cardora::x11::hasXTest()) {
        std::printf("needs an X server with XTEST\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString binary = QStringLiteral(CARDORA_BINARY);
    const QString text = QStringLiteral("light reactions");

    QProcess cardora;
    QByteArray output;
    // The whole output is kept, because the waits below search it and count lines in it. It
    // arrives only while the event loop runs, which spinUntil sees to.
    QObject::connect(&cardora, &QProcess::readyReadStandardOutput, [&] { output += cardora.readAllStandardOutput(); });
    cardora.setProcessEnvironment(sandbox(dir.path(), binary));
    cardora.setStandardErrorFile(QProcess::nullDevice());
    cardora.start(binary, {});
    // This log line is the sign that presses will be heard, so the wording in cardora and here
    // must stay the same.
    if (!spinUntil([&] { return output.contains("✅ Hotkeys registered"); }, 30000)) {
        std::printf("cardora did not register its hot key\n");
        return 1;
    }

    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write(text.toUtf8());
    out.close();
    QProcessEnvironment gtk = QProcessEnvironment::systemEnvironment();
    gtk.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    gtk.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    QProcess mousepad;
    mousepad.setProcessEnvironment(gtk);
    mousepad.setStandardErrorFile(QProcess::nullDevice());
    mousepad.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), file});
    if (!spinUntil([&] { return windowName(activeWindow()).contains(QStringLiteral("notes.txt")); }, 30000)) {
        std::printf("mousepad did not come up\n");
        return 1;
    }
    // This is mousepad's window, not the card editor. The loop uses it to tell that another window
    // became active and, after Escape, that the focus is back.
    const quint32 editor = activeWindow();
    spinUntil(
        [&] {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
            spinUntil([] { return false; }, 200);
            return QGuiApplication::clipboard()->text(QClipboard::Selection) == text;
        },
        20000);

    constexpr xcb_keycode_t controlL = 37, altL = 64, escape = 9;
    // AC01 is the XKB name of the key at the A position of a US keyboard. Looking it up by name
    // follows the server's own key codes; 38 is used when the lookup gives nothing.
    const auto chordKey = xcb_keycode_t(cardora::x11::keyCodeOfKeyName("AC01").value_or(38));
    const auto press = [&] {
        key(c, XCB_KEY_PRESS, controlL);
        key(c, XCB_KEY_PRESS, altL);
        key(c, XCB_KEY_PRESS, chordKey);
        key(c, XCB_KEY_RELEASE, chordKey);
        key(c, XCB_KEY_RELEASE, altL);
        key(c, XCB_KEY_RELEASE, controlL);
        xcb_flush(c);
    };
    // The closing quote is left out, so the text is matched only as the beginning of what cardora
    // logs.
    const QByteArray shownLine = "🪟 Showing overlay with text: '" + text.toUtf8();

    QList<double> times;
    int missed = 0;
    for (int i = 0; i < runs; ++i) {
        // The output still holds the lines of earlier presses, so finding the line proves nothing;
        // its count has to grow. If two presses were logged before, the third must bring the count
        // from 2 to 3.
        const qsizetype shownBefore = output.count(shownLine);
        QElapsedTimer timer;
        timer.start();
        press();
        const bool shown = spinUntil(
            [&] {
                const quint32 active = activeWindow();
                return active && active != editor && windowName(active) == QLatin1String("Cardora");
            },
            5000, 1);
        // Taken before the wait for the log line, which may reach this process later than the
        // window appears and would otherwise lengthen the result.
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The editor showed the selection of this press.
        spinUntil([&] { return output.count(shownLine) > shownBefore; }, 2000);
        // The window alone isn't enough: a press counts only if the selected text was logged for
        // it too.
        if (shown && output.count(shownLine) > shownBefore)
            times.append(ms);
        else
            ++missed;
        if (i == 0)
            std::printf("hot key to overlay: first press %.2f ms%s\n", ms, shown ? "" : " (missed)");
        // Escape hides it and the focus goes back to mousepad.
        key(c, XCB_KEY_PRESS, escape);
        key(c, XCB_KEY_RELEASE, escape);
        xcb_flush(c);
        // The next press needs mousepad active again. If the card editor were still in front, the
        // window check would hold at once and give a time far too short.
        spinUntil([&] { return activeWindow() == editor; }, 5000);
    }
    printTimings("hot key to overlay with the selection, PRIMARY", times);
    std::printf("hot key to overlay: missed %d of %d\n", missed, runs);
    cardora.kill();
    cardora.waitForFinished(5000);
    mousepad.kill();
    mousepad.waitForFinished(5000);
    return 0;
}
