#pragma once

#include "base/PictureWire.h"

#include <QStringList>

#include <sys/types.h>

namespace cardora {

// The helper's hidden mode for tests of its wall: shut in exactly as for a
// picture, it tries what a decoder exploit would, one line each on
// standard output ("<attempt>: refused <error>" or "<attempt>: done"), then
// its environment's names, then a program run last (its line only if that
// is refused). Its threads are tried one way a run: a thread with one more
// clone flag ("none", CLONE_NEWNET, ..., SIGCHLD as an exit signal); threads
// until one is refused (300 at most), and the tasks held then, those it
// held before counted as it knows them; a call by an
// x32 number from a thread (its line only if the process outlived it).
//
//   cardora-picture --try-escapes <path socket> <TCP port> <file to read> <file to change> <folder>
//                   <terminal>
//   cardora-picture --try-escapes clone <flag>
//   cardora-picture --try-escapes threads
//   cardora-picture --try-escapes architecture
class EscapeTrial {
public:
    // The wall as it took, its report's line on standard output.
    static void reportWall(const PictureHelperWall& wall);
    // Never returns: the process ends with the last attempt. The parent is
    // the process that started it, as it was told; the tasks it holds are
    // those it knows it started (its first thread and its pool's).
    [[noreturn]] static void run(const QStringList& arguments, pid_t parent, int tasksHeld);
};

} // namespace cardora
