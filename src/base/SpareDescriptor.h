#pragma once

namespace cardora {

// Keeps one file descriptor in reserve for the run, so that an open at the
// user's limit of open files can still be made, or told for what it is.
void keepSpareDescriptor();

} // namespace cardora
