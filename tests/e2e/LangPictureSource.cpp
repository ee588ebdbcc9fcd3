// A window of another program that shows a picture file and lets the user
// drag it out. A file manager's drag carries the file's address; an image
// viewer's or a browser's carries the address and the picture, which it
// encodes as PNG only when the target asks for it; a picture copied out of
// a document carries only the picture.
#include "TestRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <utility>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The picture encoded as PNG when asked for, as image viewers do; a slow
// one answers nothing the first time (its time-out passed), then the
// picture.
class OfferedPicture : public QMimeData {
public:
    OfferedPicture(QString path, bool withLink, bool late = false) : m_path(std::move(path)), m_late(late)
    {
        if (withLink)
            setUrls({QUrl::fromLocalFile(m_path)});
    }
    QStringList formats() const override { return QMimeData::formats() << QStringLiteral("image/png"); }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (format != QLatin1String("image/png"))
            return QMimeData::retrieveData(format, type);
        say(QStringLiteral("picture asked for"));
        if (std::exchange(m_late, false))
            return QByteArray();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(m_path).save(&buffer, "PNG");
        return png;
    }

private:
    QString m_path;
    mutable bool m_late;
};

// What the window shows of the picture: a file of many pixels (or a header
// that says so) is shown as a grey card, as the test reads only the link.
QPixmap thumbnail(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() <= 4'000'000) {
        reader.setScaledSize(size.scaled(160, 120, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    QPixmap card(160, 120);
    card.fill(Qt::gray);
    return card;
}

class PictureSource : public QLabel {
public:
    PictureSource(const QString& path, const QString& offer) : m_path(path), m_offer(offer)
    {
        setPixmap(thumbnail(path));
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
        QMimeData* data = nullptr;
        if (m_offer == QLatin1String("link")) {
            data = new QMimeData;
            // A web page's picture is dragged as its address.
            data->setUrls({m_path.contains(QLatin1String("://")) ? QUrl(m_path) : QUrl::fromLocalFile(m_path)});
        } else {
            data = new OfferedPicture(m_path, m_offer == QLatin1String("both"), m_offer == QLatin1String("late picture"));
        }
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
    QString m_offer;
    QPoint m_pressedAt;
    bool m_dragging = false;
};

// args: the picture file or a web address, then what the drag offers: "link" (the default),
// "both" (the link and the picture), "picture" or "late picture" (nothing
// at the first ask, then the picture). Prints "window <id>" once
// shown, "dragging" when a drag starts, "action <n>" as the target under the
// pointer changes its mind, "picture asked for" when the target asks for
// the picture's bytes and "dropped <n>" at the end (1: copied, 0: refused).
int pictureSource(const QStringList& args)
{
    PictureSource window(args.value(0), args.value(1, QStringLiteral("link")));
    window.move(10, 10);
    window.show();
    QTimer::singleShot(0, &window, [&window] { say(QStringLiteral("window %1").arg(window.winId())); });
    return QApplication::exec();
}

} // namespace

CARDORA_TEST_CHILD(lang_picture_source, pictureSource)
