#include "platform/QtPasteboard.h"

#include "base/DetachedTask.h"
#include "base/Worker.h"
#include "platform/IsolatedPictureReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

namespace cardora {

QtPasteboard::QtPasteboard() = default;

void QtPasteboard::connectClipboard()
{
    if (m_connected || !qGuiApp)
        return;
    m_connected = true;
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_changes;
    });
}

const QMimeData* QtPasteboard::ownData() const
{
    if (!m_written || !qGuiApp)
        return nullptr;
    // On X11 Qt asks the server who owns the clipboard: another program's
    // data is a different object even before we hear we lost it.
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == m_written ? m_written.get() : nullptr;
}

QCoro::Task<std::optional<QString>> QtPasteboard::string()
{
    connectClipboard();
    co_return clipboardString(ownData());
}

std::optional<QString> QtPasteboard::clipboardString(const QMimeData* own)
{
    const QMimeData* data = own ? own : QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    const QString text = data->text();
    // Asked right after another client took the clipboard, X11 may answer
    // with nothing while the new owner settles: no text yet, not an empty one.
    if (text.isEmpty() && !own)
        return std::nullopt;
    return text;
}

void QtPasteboard::setString(const QString& text)
{
    connectClipboard();
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_written = data;
}

QCoro::Task<std::optional<PasteboardContents>> QtPasteboard::contents()
{
    connectClipboard();
    co_return clipboardContents(ownData());
}

PasteboardContents QtPasteboard::clipboardContents(const QMimeData* own)
{
    // Only what we wrote is in hand; anything else would be fetched again
    // and decoded here, so its picture is kept as its bytes.
    if (own)
        return PasteboardContents::fromMimeData(own, true);
    return PasteboardContents::fromMimeData(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard), false);
}

void QtPasteboard::setContents(const PasteboardContents& contents)
{
    connectClipboard();
    // Types still being written for earlier contents are dropped.
    const qint64 putBack = ++m_putBacks;
    if (contents.isEmpty()) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    QMimeData* data = contents.toMimeData();
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_written = data;
    if (!contents.otherPictureTypes.isEmpty())
        startDetached(writeOtherPictureTypes(contents, QPointer<QMimeData>(data), putBack),
                      QStringLiteral("Clipboard picture types"));
}

bool QtPasteboard::stillOffers(const QPointer<QMimeData>& data, qint64 putBack) const
{
    // Qt deletes what it no longer offers, without asking the server; a
    // later put-back offers other data.
    return data && putBack == m_putBacks;
}

QCoro::Task<void> QtPasteboard::writeOtherPictureTypes(PasteboardContents contents, QPointer<QMimeData> data,
                                                       qint64 putBack)
{
    QPointer self(this);
    QByteArray picture;
    for (const auto& [format, bytes] : contents.formats)
        if (format.startsWith(QLatin1String("image/"))) {
            picture = bytes;
            break;
        }
    if (picture.isEmpty())
        co_return;
    qint64 budget = putBackBudgetBytes - contents.byteCount();
    for (const QString& type : contents.otherPictureTypes) {
        if (!stillOffers(data, putBack))
            co_return;
        const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(type.toLatin1());
        if (writers.isEmpty() || data->hasFormat(type))
            continue;
        const QByteArray writer = writers.first();
        // One by one, each only while the budget can take the most it may
        // be: what the helper writes comes back whole, and an answer past
        // that is refused before it is read.
        auto write = [picture, writer, type, budget]() -> QByteArray {
            const qint64 bound = PasteboardContents::writtenBytesBound(picture, type);
            if (bound <= 0 || bound > budget)
                return {};
            return IsolatedPictureReader::encode(picture, PictureEncoding{writer, 0, bound});
        };
        const QByteArray written = co_await onWorker(std::move(write));
        if (!self || !self->stillOffers(data, putBack))
            co_return;
        if (written.isEmpty() || written.size() > budget)
            continue;
        budget -= written.size();
        // From now on the type is among the targets a paste is offered.
        data->setData(type, written);
    }
}

qint64 QtPasteboard::changeCount()
{
    connectClipboard();
    return m_changes;
}

} // namespace cardora
