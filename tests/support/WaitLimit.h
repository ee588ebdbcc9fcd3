#pragma once

#include <QDeadlineTimer>
#include <QtTest/qtestcase.h>

namespace cardora::test {

// How long a test waits for something that must happen: a reply, a window,
// a line of output. It holds on a machine loaded several times over its
// cores and under the sanitizers; a wait that passes ends as soon as its
// event comes, so only a failing test pays for it. Time itself is measured
// by the benchmarks, never by a test.
inline constexpr int waitLimitMs = 60000;

} // namespace cardora::test

// Qt's QTRY_* waits count their steps, not the clock: an expression that
// takes 200 ms to ask (an xdotool or accessibility round trip on a loaded
// machine) stretches a 60 s wait to five minutes, and a wait that fails then
// tries twice as long again to say by how much it missed. A failed wait ran
// into the test function's limit and was reported as a hang, not as what
// was missing. Here the limit is the clock's, and a wait that ran out fails
// at once with its expression.
#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step)                                                                       \
    if (!(expr)) {                                                                                                     \
        QTest::qWait(0);                                                                                               \
    }                                                                                                                  \
    for (const QDeadlineTimer qt_test_deadline(timeoutValue);                                                          \
         !qt_test_deadline.hasExpired() && !(QTest::runningTest() && QTest::currentTestFailed()) && !(expr);) {        \
        QTest::qWait(step);                                                                                            \
    }
#undef QTRY_TIMEOUT_DEBUG_IMPL
#define QTRY_TIMEOUT_DEBUG_IMPL(expr, timeoutValue, step)
