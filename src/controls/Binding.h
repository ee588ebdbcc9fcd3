#pragma once

#include <functional>
#include <utility>

namespace cardora {

// Read and write access to a value that lives in another object (a field of
// the settings view handed to a sheet). The owner makes the pair safe to call
// after it is gone (a QPointer check inside), so a task that outlives a
// sheet can still write its result through it.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    T value() const { return get ? get() : T{}; }
    void setValue(const T& value) const
    {
        if (set)
            set(value);
    }
};

} // namespace cardora
