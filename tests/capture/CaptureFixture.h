#pragma once

#include "FakeAccessibility.h"
#include "FakePasteboard.h"
#include "FakeSyntheticKeys.h"
#include "FakeWorkspace.h"

#include "capture/TextCaptureService.h"

namespace cardora::test {

// A capture service on fakes, with the clipboard restore after 50 ms instead
// of a second and no pause between the copy keys.
struct CaptureFixture {
    static constexpr int restoreMs = 50;

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeSyntheticKeys keys;
    TextCaptureService service{accessibility, workspace, pasteboard, keys};

    CaptureFixture() { service.setDelays({restoreMs, 0}); }
};

} // namespace cardora::test
