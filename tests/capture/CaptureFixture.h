#pragma once

#include "AsyncWait.h"
#include "FakeAccessibility.h"
#include "FakeCaptureClock.h"
#include "FakePasteboard.h"
#include "FakeSyntheticKeys.h"
#include "FakeWorkspace.h"

#include "capture/TextCaptureService.h"

namespace cardora::test {

// A capture service on fakes and a hand-driven clock: the polling runs
// without waiting, the clipboard restore waits for clock.advance().
struct CaptureFixture {
    FakeCaptureClock clock;
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeSyntheticKeys keys;
    TextCaptureService service{accessibility, workspace, pasteboard, keys};

    CaptureFixture() { service.setClock(clock); }

    // Time moves past the clipboard restore.
    void afterTheRestoreDelay() { clock.advance(TextCaptureService::restoreDelayMs); }
};

} // namespace cardora::test
