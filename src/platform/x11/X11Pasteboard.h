#pragma once

#include "platform/QtPasteboard.h"
#include "platform/x11/X11SelectionReader.h"

namespace cardora {

// The clipboard on X11: what we wrote ourselves is read through Qt, anything
// else (another program's, or another part of this process's) through a
// reader of our own with short time-outs, so that a stopped or hung owner
// never stops the GUI thread.
class X11Pasteboard final : public QtPasteboard {
    Q_OBJECT
public:
    static constexpr int readTimeoutMs = 250;
    static constexpr int contentsTimeoutMs = 1000;
    // A drawing or animation read besides the picture is kept up to this.
    static constexpr qsizetype besidesBytes = 16 * 1024 * 1024;

    X11Pasteboard();

    QCoro::Task<std::optional<QString>> string() override;
    QCoro::Task<std::optional<PasteboardContents>> contents() override;

private:
    X11SelectionReader m_reader;
};

} // namespace cardora
