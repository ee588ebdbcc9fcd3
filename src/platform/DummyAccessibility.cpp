/*
 * Answers a focus query at once with an apiDisabled element error, whatever application is passed.
 */
#include "platform/DummyAccessibility.h"

namespace cardora {

QCoro::Task<FocusedSelection> DummyAccessibility::focusedSelection(RunningApplication)
{
    FocusedSelection none;
    none.elementError = axerror::apiDisabled;
    co_return none;
}

} // namespace cardora
