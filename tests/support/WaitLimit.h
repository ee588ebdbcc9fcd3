#pragma once

namespace cardora::test {

// How long a test waits for something that must happen: a reply, a window,
// a line of output. It holds on a machine loaded several times over its
// cores and under the sanitizers; a wait that passes ends as soon as its
// event comes, so only a failing test pays for it. Time itself is measured
// by the benchmarks, never by a test.
inline constexpr int waitLimitMs = 60000;

} // namespace cardora::test
