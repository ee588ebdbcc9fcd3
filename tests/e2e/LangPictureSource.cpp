// A window of another program that shows a picture file and lets the user
// drag it out, as a file manager or an image viewer does: the drag carries
// the file's address.
#include "TestRegistry.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class PictureSource : public QLabel {
public:
    explicit PictureSource(const QString& path) : m_path(path)
    {
        setPixmap(QPixmap(path).scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        setAlignment(Qt::AlignCenter);
        setFixedSize(200, 150);
        setWindowTitle(QStringLiteral("Picture Source"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_dragging
            || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(m_path)});
        drag->setMimeData(data);
        drag->setPixmap(pixmap().scaled(64, 48, Qt::KeepAspectRatio));
        // What the window under the pointer would do with the picture.
        connect(drag, &QDrag::actionChanged, this,
                [](Qt::DropAction action) { say(QStringLiteral("action %1").arg(int(action))); });
        say(QStringLiteral("dragging"));
        const Qt::DropAction result = drag->exec(Qt::CopyAction);
        say(QStringLiteral("dropped %1").arg(int(result)));
        m_dragging = false;
    }

private:
    QString m_path;
    QPoint m_pressedAt;
    bool m_dragging = false;
};

// args: the picture file. Prints "window <id>" once shown, "dragging" when
// a drag starts, "action <n>" as the target under the pointer changes its
// mind and "dropped <n>" at the end (1: copied, 0: refused).
int pictureSource(const QStringList& args)
{
    PictureSource window(args.value(0));
    window.move(10, 10);
    window.show();
    QTimer::singleShot(0, &window, [&window] { say(QStringLiteral("window %1").arg(window.winId())); });
    return QApplication::exec();
}

} // namespace

CARDORA_TEST_CHILD(lang_picture_source, pictureSource)
