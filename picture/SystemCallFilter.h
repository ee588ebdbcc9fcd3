#pragma once

namespace cardora {

// The picture helper's filter of system calls: it names what a decode may
// do and refuses everything else, so that a decoder made to run code of a
// file's choosing opens no socket, changes no file, runs no program, makes
// no process and no thread that is more than a thread, reaches no terminal,
// keyring or shared memory, and touches no other process's limits, priority
// or memory. Refused calls fail with an error, so that a library that tries
// one fails softly; writes to the descriptors already open (the answer on
// standard output) still work. A call of another architecture ends the
// helper.
class SystemCallFilter {
public:
    // For the calling process and all its threads, for good. False when the
    // kernel took no filter.
    static bool install();
};

} // namespace cardora
