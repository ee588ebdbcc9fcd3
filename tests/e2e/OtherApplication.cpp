// A window of another application: the text the user selected before the
// hot key, held in a focused field and on PRIMARY.
#include "TestRegistry.h"

#include "platform/x11/X11Connection.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>

namespace {
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// args: the text, then the window's class (the program it stands for; by
// default one read through the accessibility bus). Prints "window <id>" once
// its window is shown.
int selectedTextWindow(const QStringList& args)
{
    const QString text = args.value(0);
    QLineEdit field;
    field.setObjectName(QStringLiteral("field"));
    field.setWindowTitle(QStringLiteral("Other Application"));
    field.resize(500, 40);
    field.setText(text);
    field.winId();
    const QByteArray name = args.value(1, QStringLiteral("OtherApp")).toUtf8();
    const QByteArray windowClass = name.toLower() + '\0' + name + '\0';
    xcb_change_property(cardora::x11::connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(field.winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(windowClass.size()), windowClass.constData());
    field.show();
    field.activateWindow();
    field.setFocus();
    field.selectAll();
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    QTimer::singleShot(0, &field, [&field] { say(QStringLiteral("window %1").arg(field.winId())); });
    return QApplication::exec();
}
} // namespace

CARDORA_TEST_CHILD(selected_text_window, selectedTextWindow)
