#pragma once

namespace cardora {

// Whether the system makes count more threads for this process right now:
// they are made and held until all are, then ended, and gone from the
// process's count of tasks before this returns. A start asks it before it
// makes what it cannot check itself: the threads of the libraries it uses,
// some of which wait for ever for a thread that was refused (the session
// bus), others end the process (GLib).
bool roomForThreads(int count);

// The threads this process has now.
int threadsOfThisProcess();

} // namespace cardora
