// Child modes: small applications the X11 tests start as other processes.
#include "TestRegistry.h"

#include "platform/x11/X11KeyboardTap.h"
#include "platform/x11/X11Connection.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void setWindowClass(QWidget& window, const QString& windowClass)
{
    window.winId(); // the X window exists from here on
    const QByteArray value = windowClass.toLower().toUtf8() + '\0' + windowClass.toUtf8() + '\0';
    xcb_change_property(cardora::x11::connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(value.size()), value.constData());
    xcb_flush(cardora::x11::connection());
}

// Calls handle with each line the test writes to the standard input, as
// long as the returned notifier lives.
std::unique_ptr<QSocketNotifier> readLines(std::function<void(const QString&)> handle)
{
    auto input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QSocketNotifier* notifier = input.get();
    QObject::connect(notifier, &QSocketNotifier::activated,
                     [notifier, handle = std::move(handle), pending = QByteArray()]() mutable {
                         char buffer[256];
                         const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                         if (got <= 0) {
                             notifier->setEnabled(false);
                             return;
                         }
                         pending.append(buffer, got);
                         for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                             const QString line = QString::fromUtf8(pending.left(end));
                             pending.remove(0, end + 1);
                             handle(line);
                         }
                     });
    return input;
}

// args: window class, text (percent-encoded UTF-8 where it holds what a
// command line cannot, such as NUL), then any of "select" (the text is
// selected in the field), "primary" (the text is also put on PRIMARY),
// "decoy" (PRIMARY holds another text of the same process, claimed before
// the field shows).
int selectionWindow(const QStringList& args)
{
    const QString windowClass = args.value(0);
    const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(args.value(1).toUtf8()));
    QLineEdit field;
    field.setObjectName(QStringLiteral("field"));
    field.resize(400, 40);
    field.setText(text);
    setWindowClass(field, windowClass);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& now) { say(QStringLiteral("text:") + now); });
    // "reselect" on its input selects the text again: an announcement that
    // surely comes after the decoy's claim, whatever order a busy reader
    // took the first ones in.
    const auto input = readLines([&](const QString& line) {
        if (line == QLatin1String("reselect")) {
            field.deselect();
            field.selectAll();
            say(QStringLiteral("reselected"));
        }
    });
    const auto open = [&] {
        if (args.contains(QStringLiteral("decoy")))
            QGuiApplication::clipboard()->setText(QStringLiteral("decoy"), QClipboard::Selection);
        field.show();
        field.activateWindow();
        field.setFocus();
        if (args.contains(QStringLiteral("select")))
            field.selectAll();
        if (args.contains(QStringLiteral("primary")))
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
        QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    };
    // Qt's accessibility bridge comes up after the event loop has asked the
    // bus for it; a focus taken before then is announced to no one, and on
    // a loaded machine the window manager can give the focus first. With
    // accessibility asked for, the window opens once the bridge is up.
    QTimer bridge;
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        QObject::connect(&bridge, &QTimer::timeout, [&] {
            if (QAccessible::isActive()) {
                bridge.stop();
                open();
            }
        });
        bridge.start(10);
    } else {
        open();
    }
    return QApplication::exec();
}

// Holds Ctrl+Alt+A under every modifier combination, as another hot-key
// application would.
int grabChord(const QStringList&)
{
    xcb_connection_t* c = cardora::x11::connection();
    auto cookie = xcb_grab_key_checked(c, 1, cardora::x11::rootWindow(), XCB_MOD_MASK_ANY,
                                       xcb_keycode_t(cardora::X11KeyboardTap::currentChordKeyCode()), XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        std::free(error);
        say(QStringLiteral("refused"));
        return 1;
    }
    say(QStringLiteral("grabbed"));
    return QApplication::exec();
}
} // namespace

// An object on the accessibility bus that never answers.
class SilentObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        say(QStringLiteral("asked:") + message.member());
        return true; // taken, never answered
    }
};

// An object on the accessibility bus whose whole text is selected.
class AnsweringObject final : public QDBusVirtualObject {
public:
    explicit AnsweringObject(QString text)
        : m_text(std::move(text))
    {
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusMessage reply;
        if (message.member() == QLatin1String("GetNSelections"))
            reply = message.createReply(QVariantList{1});
        else if (message.member() == QLatin1String("GetSelection"))
            reply = message.createReply(QVariantList{0, int(m_text.size())});
        else if (message.member() == QLatin1String("GetText"))
            reply = message.createReply(QVariantList{m_text});
        else
            return false;
        QDBusConnection(connection).send(reply);
        return true;
    }

private:
    QString m_text;
};

// An object of ours (answering through `object`, or not there at all)
// announced as focused on the accessibility bus, and again every 100 ms
// until quiet(): Qt's own bridge announces the process's real widgets too.
class AnnouncedFocus {
public:
    static inline const QString path = QStringLiteral("/org/cardora/test/focused");

    AnnouncedFocus(const QString& connectionName, QDBusVirtualObject* object)
    {
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        m_bus = QDBusConnection::connectToBus(address.value(), connectionName);
        if (object)
            m_bus.registerVirtualObject(path, object);
        announce(QStringLiteral("StateChanged"), QStringLiteral("focused"), 1);
        QObject::connect(&m_repeat, &QTimer::timeout,
                         [this] { announce(QStringLiteral("StateChanged"), QStringLiteral("focused"), 1); });
        m_repeat.start(100);
    }

    void quiet() { m_repeat.stop(); }
    // An event of the object, as toolkits send them.
    void announce(const QString& member, const QString& kind, int detail = 0)
    {
        QDBusMessage event = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
        event << kind << detail << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariantMap();
        m_bus.send(event);
    }

private:
    QDBusConnection m_bus{QString()};
    QTimer m_repeat;
};

// args: "silent" or "gone", then a text. Shows the text selected and on
// PRIMARY, and announces on the accessibility bus a focused object that
// never answers ("silent") or does not exist ("gone").
int atspiPretender(const QStringList& args)
{
    const bool silent = args.value(0) == QLatin1String("silent");
    const QString text = args.value(1);
    QLineEdit field;
    field.resize(400, 40);
    field.setText(text);
    setWindowClass(field, QStringLiteral("Gedit"));
    field.show();
    field.activateWindow();
    field.setFocus();
    field.selectAll();
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);

    SilentObject object;
    AnnouncedFocus focus(QStringLiteral("pretender"), silent ? &object : nullptr);
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return QApplication::exec();
}

// args: a text. A focused object on the accessibility bus that answers
// with the text selected, announced again and again until standard input
// says otherwise. Lines it takes:
//   quiet       no more announcements      -> "quiet"
//   claim WORDS PRIMARY is WORDS            -> "claimed"
//   select      a selection change announced -> "selected"
int atspiAnswerer(const QStringList& args)
{
    const QString text = args.value(0);
    // Nothing in it takes the focus, so that Qt's own bridge announces no
    // other focused object once the announcements stop.
    QWidget window;
    window.resize(400, 40);
    setWindowClass(window, QStringLiteral("Gedit"));
    window.show();
    window.activateWindow();

    AnsweringObject object(text);
    AnnouncedFocus focus(QStringLiteral("answerer"), &object);

    const auto input = readLines([&](const QString& line) {
        if (line == QLatin1String("quiet")) {
            focus.quiet();
            say(QStringLiteral("quiet"));
        } else if (line.startsWith(QLatin1String("claim "))) {
            // Qt asks the server who owns it after claiming: claimed here
            // is claimed for everyone.
            QGuiApplication::clipboard()->setText(line.mid(6), QClipboard::Selection);
            say(QStringLiteral("claimed"));
        } else if (line == QLatin1String("select")) {
            focus.announce(QStringLiteral("TextSelectionChanged"), QString());
            say(QStringLiteral("selected"));
        }
    });
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return QApplication::exec();
}

// Puts an image on the clipboard and keeps it, as an image viewer would.
int imageOwner(const QStringList&)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 60));
    QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return QApplication::exec();
}

// args: TYPE=FILE pairs. Puts each file's bytes on the clipboard under its
// type, all at once, as image editors and browsers offer a picture.
int pictureOwner(const QStringList& args)
{
    auto* data = new QMimeData;
    for (const QString& pair : args) {
        QFile file(pair.section(u'=', 1));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        data->setData(pair.section(u'=', 0, 0), file.readAll());
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QTimer::singleShot(0, [] { say(QStringLiteral("ready")); });
    return QApplication::exec();
}

CARDORA_TEST_CHILD(selection_window, selectionWindow)
CARDORA_TEST_CHILD(picture_owner, pictureOwner)
CARDORA_TEST_CHILD(image_owner, imageOwner)
CARDORA_TEST_CHILD(atspi_pretender, atspiPretender)
CARDORA_TEST_CHILD(atspi_answerer, atspiAnswerer)
CARDORA_TEST_CHILD(grab_chord, grabChord)
