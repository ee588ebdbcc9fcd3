#include "platform/x11/X11Pasteboard.h"


#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPointer>

namespace cardora {

namespace {
const QByteArray clipboardSelection = QByteArrayLiteral("CLIPBOARD");
const QByteArray utf8Text = QByteArrayLiteral("UTF8_STRING");
const QByteArray latin1Text = QByteArrayLiteral("STRING");
const QString plainText = QStringLiteral("text/plain");

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}
} // namespace

X11Pasteboard::X11Pasteboard() = default;

bool X11Pasteboard::ownsClipboard()
{
    // Known to Qt without asking the server.
    return qGuiApp && QGuiApplication::clipboard()->ownsClipboard();
}

QCoro::Task<std::optional<QString>> X11Pasteboard::string()
{
    connectClipboard();
    if (ownsClipboard())
        co_return clipboardString();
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
    if (ownsClipboard())
        co_return co_await QtPasteboard::contents();
    QPointer self(this);
    X11SelectionReader* reader = &m_reader;
    const QDeadlineTimer deadline(contentsTimeoutMs);
    const std::optional<QList<QByteArray>> targets = co_await reader->targets(clipboardSelection, readTimeoutMs);
    if (!self || !targets)
        co_return std::nullopt;

    PasteboardContents contents;
    bool imageTaken = false;
    bool hasPlainText = false;
    QList<QByteArray> wanted;
    for (const QByteArray& target : *targets) {
        // Selection targets such as TARGETS or TIMESTAMP are not MIME types.
        if (!target.contains('/') || target == "application/x-qt-image")
            continue;
        // One encoding of a picture is enough to put it back; owners convert
        // to every other on demand.
        if (target.startsWith("image/")) {
            if (!imageTaken) {
                imageTaken = true;
                wanted.append(targets->contains("image/png") ? QByteArrayLiteral("image/png") : target);
            }
            continue;
        }
        if (target == plainText.toLatin1())
            hasPlainText = true;
        wanted.append(target);
    }
    if (!hasPlainText && (targets->contains(utf8Text) || targets->contains(latin1Text)))
        wanted.prepend(targets->contains(utf8Text) ? utf8Text : latin1Text);

    for (const QByteArray& target : wanted) {
        const int left = std::min(readTimeoutMs, remainingMs(deadline));
        const X11SelectionReader::Answer answer = co_await reader->read(clipboardSelection, target, left);
        if (!self)
            co_return std::nullopt;
        if (answer.outcome == X11SelectionReader::Outcome::TimedOut)
            co_return std::nullopt;
        if (answer.outcome != X11SelectionReader::Outcome::Read)
            continue;
        if (target.startsWith("image/")) {
            // Put back as the bytes read, and under every other encoding the
            // owner offered or Qt writes (as a picture put back always was),
            // written from those bytes only when a program asks: nothing is
            // decoded, and the clipboard holds one copy.
            contents.formats.append({QString::fromLatin1(target), answer.data});
            QList<QByteArray> others = *targets + QImageWriter::supportedMimeTypes();
            for (const QByteArray& other : others) {
                const QString type = QString::fromLatin1(other);
                if (other.startsWith("image/") && other != target && !contents.otherPictureTypes.contains(type))
                    contents.otherPictureTypes.append(type);
            }
        } else if (target == utf8Text || target == latin1Text) {
            if (const std::optional<QString> text = reader->text(answer))
                contents.formats.append({plainText, text->toUtf8()});
        } else
            contents.formats.append({QString::fromLatin1(target), answer.data});
    }
    co_return contents;
}

} // namespace cardora
