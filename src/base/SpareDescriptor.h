#pragma once

#include <functional>

namespace cardora {

// Keeps one file descriptor in reserve for the run, so that an open at the
// user's limit of open files can still be made, or told for what it is.
void keepSpareDescriptor();

// Whether an error number says a process or the system has no descriptor
// left (EMFILE, ENFILE): the limit, not the file.
bool lacksDescriptors(int error);

// Runs `open`, which makes descriptors and answers whether it did (errno
// telling why not). When it failed for lack of descriptors, the spare is
// freed, `open` runs once more, and the spare is taken back (or again at a
// later call, when what took its place is closed). Any thread may call it:
// one at a time frees the spare. On return errno is the last try's, and
// `lacked`, when given, says whether the last try still found no
// descriptor.
bool openWithSpare(const std::function<bool()>& open, bool* lacked = nullptr);

// Takes the spare back if it was spent, once what took its room is closed.
void takeSpareBack();

// Whether the spare is held now (tests).
bool spareDescriptorHeld();

} // namespace cardora
