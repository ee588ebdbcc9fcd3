#pragma once

#include "WaitLimit.h"

#include "platform/x11/X11SelectionReader.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

namespace cardora::test {

// Another client owns the clipboard with the given bytes, as xclip. It reads
// them from a file: through a pipe, tens of megabytes would go only as fast
// as this test's event loop turns.
class ClipboardOwner {
public:
    ClipboardOwner(const QByteArray& bytes, const QByteArray& offered)
    {
        if (!m_input.open() || m_input.write(bytes) != bytes.size() || !m_input.flush())
            return;
        m_xclip.setStandardInputFile(m_input.fileName());
        m_xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                QString::fromLatin1(offered), QStringLiteral("-i")});
    }
    ~ClipboardOwner()
    {
        m_xclip.kill();
        m_xclip.waitForFinished();
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool started() { return m_xclip.waitForStarted(waitLimitMs); }

private:
    QTemporaryFile m_input;
    QProcess m_xclip;
};

// Waits until a client other than the last owner holds the clipboard.
inline bool waitForNewOwner(X11SelectionReader& reader, quint32 lastOwner)
{
    return QTest::qWaitFor(
        [&] {
            const quint32 owner = reader.owner(QByteArrayLiteral("CLIPBOARD"));
            return owner != 0 && owner != lastOwner;
        },
        waitLimitMs);
}

} // namespace cardora::test
