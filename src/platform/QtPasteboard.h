#pragma once

#include "platform/Pasteboard.h"

#include <QMimeData>
#include <QObject>
#include <QPointer>

namespace cardora {

// QClipboard in its Clipboard mode; the change count is our own count of
// its change signals. Its reads wait for the owner with the event loop
// stopped: on X11 only for what we own ourselves (X11Pasteboard).
// What is ours is the data object we wrote, while the clipboard still gives
// that object: Qt's own ownership flag stays set until this process has
// handled the server's word that another program took the clipboard, while
// Qt's data already answers with that program's.
// A picture put back is offered in its other types only as each is written
// on a worker, so that a paste is answered from bytes in hand or refused.
class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    QtPasteboard();

    QCoro::Task<std::optional<QString>> string() override;
    void setString(const QString& text) override;
    QCoro::Task<std::optional<PasteboardContents>> contents() override;
    void setContents(const PasteboardContents& contents) override;
    qint64 changeCount() override;

    // The extra memory a picture put back may take, its formats and the
    // types written from it together.
    static constexpr qint64 putBackBudgetBytes = 80 * 1024 * 1024;

protected:
    // What we wrote, while the clipboard gives it; nullptr when it gives
    // anything else (another program's, or this process's through others).
    const QMimeData* ownData() const;
    // The clipboard's text and contents, `own` being what ownData() gave;
    // without it, what Qt fetches from the owner.
    std::optional<QString> clipboardString(const QMimeData* own);
    PasteboardContents clipboardContents(const QMimeData* own);
    void connectClipboard();

private:
    QCoro::Task<void> writeOtherPictureTypes(PasteboardContents contents, QPointer<QMimeData> data, qint64 putBack);
    bool stillOffers(const QPointer<QMimeData>& data, qint64 putBack) const;

    qint64 m_changes = 0;
    qint64 m_putBacks = 0;
    bool m_connected = false;
    // What we last put there: its image is ours, in hand. Qt deletes it
    // once it no longer offers it.
    QPointer<const QMimeData> m_written;
};

} // namespace cardora
