// Child mode: a program that holds a picture on the clipboard under several
// types at once, as image editors and browsers do.
#include "TestRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

namespace {

// args: TYPE=FILE pairs; says "ready" once it owns the clipboard.
int clipboardPictureOwner(const QStringList& args)
{
    auto* data = new QMimeData;
    for (const QString& pair : args) {
        QFile file(pair.section(u'=', 1));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        data->setData(pair.section(u'=', 0, 0), file.readAll());
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

} // namespace

CARDORA_TEST_CHILD(clipboard_picture_owner, clipboardPictureOwner)
