#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

#include <QCoroTask>

class QMimeData;

namespace cardora {

// Everything the clipboard held, every format, so that it can be put back.
struct PasteboardContents {
    QList<QPair<QString, QByteArray>> formats; // MIME type, bytes
    QImage image;                              // when the clipboard held an image
    // Raster types the picture is offered in besides its formats once put
    // back: each is written from the first picture among the formats by the
    // picture helper on a worker, and offered only once its bytes are in
    // hand, within a memory budget. A paste never waits for one.
    QList<QString> otherPictureTypes;

    bool isEmpty() const { return formats.isEmpty() && image.isNull(); }
    // The plain text among the formats, whatever else the owner offers.
    std::optional<QString> text() const;

    // Qt's image variant is taken only from data this process put there
    // (`ours`), whose image is in hand: for another program's, Qt would
    // fetch its bytes again and decode them here. Its picture is kept as
    // the bytes it offers.
    static PasteboardContents fromMimeData(const QMimeData* data, bool ours = false);
    QMimeData* toMimeData() const; // a new object; the caller owns it

    // What the formats hold in all.
    qint64 byteCount() const;
    // The most bytes the picture in another type may take (its header's
    // size at a bound per pixel); 0 when that cannot be known.
    static qint64 writtenBytesBound(const QByteArray& picture, const QString& type);
};

// The user's clipboard (X11: the CLIPBOARD selection). Reading asks the
// program that owns it, which may never answer: reads are awaited and give
// up after a short time-out. Writing makes us the owner and asks nobody.
class Pasteboard {
public:
    virtual ~Pasteboard();

    // The plain text on the clipboard; nothing when it holds no text or its
    // owner did not answer in time.
    virtual QCoro::Task<std::optional<QString>> string() = 0;
    // Replaces everything on the clipboard with the text.
    virtual void setString(const QString& text) = 0;
    // Every format; nothing when the owner did not answer in time (which is
    // not an empty clipboard).
    virtual QCoro::Task<std::optional<PasteboardContents>> contents() = 0;
    // Replaces everything with the contents; empty contents clear it.
    virtual void setContents(const PasteboardContents& contents) = 0;
    // Goes up by at least one whenever the clipboard changes.
    virtual qint64 changeCount() = 0;
};

} // namespace cardora
