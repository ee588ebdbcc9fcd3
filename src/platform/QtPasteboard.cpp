#include "platform/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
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

QCoro::Task<std::optional<QString>> QtPasteboard::string()
{
    co_return clipboardString();
}

std::optional<QString> QtPasteboard::clipboardString()
{
    connectClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    const QString text = data->text();
    // Asked right after another client took the clipboard, X11 may answer
    // with nothing while the new owner settles: no text yet, not an empty one.
    if (text.isEmpty() && !QGuiApplication::clipboard()->ownsClipboard())
        return std::nullopt;
    return text;
}

void QtPasteboard::setString(const QString& text)
{
    connectClipboard();
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

QCoro::Task<std::optional<PasteboardContents>> QtPasteboard::contents()
{
    connectClipboard();
    co_return PasteboardContents::fromMimeData(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

void QtPasteboard::setContents(const PasteboardContents& contents)
{
    connectClipboard();
    if (contents.isEmpty())
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    else
        QGuiApplication::clipboard()->setMimeData(contents.toMimeData(), QClipboard::Clipboard);
}

qint64 QtPasteboard::changeCount()
{
    connectClipboard();
    return m_changes;
}

} // namespace cardora
