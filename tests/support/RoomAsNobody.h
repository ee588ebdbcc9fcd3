#pragma once

namespace cardora::test {

// For a test's child process run as root: becomes nobody in a user
// namespace of its own, where its own tasks alone count against the limit,
// with room for so many more threads. False where that cannot be had.
bool roomForThreadsAsNobody(int threads);

} // namespace cardora::test
