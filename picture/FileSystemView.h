#pragma once

#include <QByteArrayList>

namespace cardora {

// What of the file system the picture helper still sees once it has shut
// itself in (Landlock, where the kernel has it): the folders and files a
// decode reads, read only; nothing written, created or removed anywhere; no
// abstract socket, no TCP, no signal out of the helper where the kernel
// knows how to refuse them. Best effort: an older kernel leaves the view
// whole and the system-call filter alone holds.
class FileSystemView {
public:
    // The paths a decode may read, for the calling thread and those it
    // starts later; the Landlock version that holds them, 0 when none does.
    static int restrictTo(const QByteArrayList& readable);

    // What the helper reads after it is shut in: libraries, plugins and
    // fonts, the font configuration and caches, itself, /dev/null and
    // /dev/urandom. Not the home folder, /tmp or the runtime folder.
    static QByteArrayList decodingPaths();
};

} // namespace cardora
