#pragma once

namespace cardora {

// The picture helper's filter of system calls: a decoder that was made to
// run code of a file's choosing still opens no socket, changes no file,
// runs no program and touches no other process. Refused calls fail with an
// error, so that a library that tries one fails softly; writes to the
// descriptors already open (the answer on standard output) still work.
class SystemCallFilter {
public:
    // For the calling process and all its threads, for good. False when the
    // kernel took no filter.
    static bool install();
};

} // namespace cardora
