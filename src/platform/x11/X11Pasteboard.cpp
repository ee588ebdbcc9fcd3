#include "platform/x11/X11Pasteboard.h"

#include <QDeadlineTimer>
#include <QPointer>

namespace cardora {

namespace {
const QByteArray clipboardSelection = QByteArrayLiteral("CLIPBOARD");
const QByteArray utf8Text = QByteArrayLiteral("UTF8_STRING");
const QByteArray latin1Text = QByteArrayLiteral("STRING");
const QString plainText = QStringLiteral("text/plain");

// Written from the picture read after it is put back: what programs ask a
// picture in most (PNG; BMP for office suites and older toolkits; JPEG for
// photo and upload programs). Others (TIFF, WebP, XPM, PPM) are rarely asked
// and slow or very large to write: not offered.
const char* const writtenPictureTypes[] = {"image/png", "image/bmp", "image/jpeg"};

// What no raster can be written back as: a drawing, and what may be animated.
bool isOwnPictureType(const QByteArray& type)
{
    return type == "image/svg+xml" || type == "image/gif";
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}
} // namespace

X11Pasteboard::X11Pasteboard() = default;

QCoro::Task<std::optional<QString>> X11Pasteboard::string()
{
    connectClipboard();
    if (const QMimeData* own = ownData())
        co_return clipboardString(own);
    QPointer self(this);
    X11SelectionReader::Answer answer = co_await m_reader.read(clipboardSelection, utf8Text, readTimeoutMs);
    if (!self)
        co_return std::nullopt;
    if (answer.outcome == X11SelectionReader::Outcome::Refused) {
        answer = co_await m_reader.read(clipboardSelection, latin1Text, readTimeoutMs);
        if (!self)
            co_return std::nullopt;
    }
    // Asked right after another client took the clipboard, the owner may
    // answer with nothing while it settles: no text yet.
    if (answer.data.isEmpty())
        co_return std::nullopt;
    // Decoded as the owner typed it, whatever was asked.
    co_return m_reader.text(answer);
}

QCoro::Task<std::optional<PasteboardContents>> X11Pasteboard::contents()
{
    connectClipboard();
    if (const QMimeData* own = ownData())
        co_return clipboardContents(own);
    QPointer self(this);
    X11SelectionReader* reader = &m_reader;
    const QDeadlineTimer deadline(contentsTimeoutMs);
    const std::optional<QList<QByteArray>> targets = co_await reader->targets(clipboardSelection, readTimeoutMs);
    if (!self || !targets)
        co_return std::nullopt;

    // The picture is read once as a raster (PNG where offered) and put back
    // as those bytes; the other rasters are written from it after the put
    // back. A drawing or an animation cannot be written from a raster: each
    // is read besides, after everything else.
    QByteArray picture;
    QList<QByteArray> besides;
    for (const QByteArray& target : *targets) {
        if (!target.startsWith("image/"))
            continue;
        if (isOwnPictureType(target))
            besides.append(target);
        else if (picture.isEmpty() || target == "image/png")
            picture = target;
    }
    if (picture.isEmpty() && !besides.isEmpty())
        picture = besides.takeFirst();

    bool hasPlainText = false;
    QList<QByteArray> wanted;
    for (const QByteArray& target : *targets) {
        // Selection targets such as TARGETS or TIMESTAMP are not MIME types.
        if (!target.contains('/') || target == "application/x-qt-image")
            continue;
        if (target.startsWith("image/")) {
            if (target == picture)
                wanted.append(target);
            continue;
        }
        if (target == plainText.toLatin1())
            hasPlainText = true;
        wanted.append(target);
    }
    if (!hasPlainText && (targets->contains(utf8Text) || targets->contains(latin1Text)))
        wanted.prepend(targets->contains(utf8Text) ? utf8Text : latin1Text);

    PasteboardContents contents;
    for (const QByteArray& target : wanted) {
        // A picture of megabytes comes in pieces: it may take what is left
        // of the whole budget, where a text gets one read's time.
        const int left = target.startsWith("image/") ? remainingMs(deadline)
                                                    : std::min(readTimeoutMs, remainingMs(deadline));
        const X11SelectionReader::Answer answer = co_await reader->read(clipboardSelection, target, left);
        if (!self)
            co_return std::nullopt;
        // Without every format of it in hand the clipboard is not the
        // user's to take.
        if (answer.outcome == X11SelectionReader::Outcome::TimedOut)
            co_return std::nullopt;
        if (answer.outcome != X11SelectionReader::Outcome::Read)
            continue;
        if (target.startsWith("image/")) {
            // Nothing is decoded, and an empty answer is no picture to offer.
            if (answer.data.isEmpty())
                continue;
            contents.formats.append({QString::fromLatin1(target), answer.data});
            if (!isOwnPictureType(target))
                for (const char* other : writtenPictureTypes)
                    if (target != other)
                        contents.otherPictureTypes.append(QString::fromLatin1(other));
        } else if (target == utf8Text || target == latin1Text) {
            if (const std::optional<QString> text = reader->text(answer))
                contents.formats.append({plainText, text->toUtf8()});
        } else
            contents.formats.append({QString::fromLatin1(target), answer.data});
    }

    // Within the time left and a size each: one that does not come in time
    // or is too large is not offered back, and the owner's slowness ends
    // only these reads, never the contents already in hand.
    for (const QByteArray& target : besides) {
        const int left = std::min(readTimeoutMs, remainingMs(deadline));
        if (left <= 0)
            break;
        const X11SelectionReader::Answer answer = co_await reader->read(clipboardSelection, target, left);
        if (!self)
            co_return std::nullopt;
        if (answer.outcome == X11SelectionReader::Outcome::TimedOut)
            break;
        if (answer.outcome == X11SelectionReader::Outcome::Read && !answer.data.isEmpty()
            && answer.data.size() <= besidesBytes)
            contents.formats.append({QString::fromLatin1(target), answer.data});
    }
    co_return contents;
}

} // namespace cardora
