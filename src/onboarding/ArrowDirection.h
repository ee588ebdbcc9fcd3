#pragma once

namespace cardora {

// The edge of an arrow's box at whose middle its tip lies.
enum class ArrowDirection {
    top,
    bottom,
    left,
    right,
};

} // namespace cardora
