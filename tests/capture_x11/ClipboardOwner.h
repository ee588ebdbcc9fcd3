#pragma once

#include "platform/x11/X11SelectionReader.h"

#include <QByteArray>
#include <QProcess>
#include <QTest>

namespace cardora::test {

// Another client owns the clipboard with the given bytes, as xclip.
class ClipboardOwner {
public:
    ClipboardOwner(const QByteArray& bytes, const QByteArray& offered)
    {
        m_xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                QString::fromLatin1(offered), QStringLiteral("-i")});
        m_xclip.write(bytes);
        m_xclip.closeWriteChannel();
    }
    ~ClipboardOwner()
    {
        m_xclip.kill();
        m_xclip.waitForFinished();
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool started() { return m_xclip.waitForStarted(); }

private:
    QProcess m_xclip;
};

// Waits until a client other than the last owner holds the clipboard.
inline bool waitForNewOwner(X11SelectionReader& reader, quint32 lastOwner)
{
    for (int i = 0; i < 400; ++i) {
        const quint32 owner = reader.owner(QByteArrayLiteral("CLIPBOARD"));
        if (owner != 0 && owner != lastOwner)
            return true;
        QTest::qWait(25);
    }
    return false;
}

} // namespace cardora::test
