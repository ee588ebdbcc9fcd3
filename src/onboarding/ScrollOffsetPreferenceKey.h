#pragma once

#include <functional>

namespace cardora {

// The deck editor's scroll offset, published the same way as the frames:
// when several views report one, the last wins.
struct ScrollOffsetPreferenceKey {
    using Value = double;

    static Value defaultValue() { return 0; }
    static void reduce(Value& folded, const std::function<Value()>& nextValue) { folded = nextValue(); }
};

} // namespace cardora
