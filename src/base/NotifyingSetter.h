#pragma once

#include <functional>
#include <utility>

// The two shapes of a view-model setter. Change signals carry no value:
// observers read the new one through the getter (see controls/ViewBinding.h).
namespace cardora {

// Assigns and signals, also when the value stays the same, for fields whose
// observers see every write.
template <typename Object, typename Member, typename Value, typename Signal>
void assignAndNotify(Object* object, Member& member, Value&& value, Signal changed)
{
    member = std::forward<Value>(value);
    std::invoke(changed, object);
}

// Assigns and signals only when the value differs. Returns whether it did.
template <typename Object, typename Member, typename Value, typename Signal>
bool assignIfChanged(Object* object, Member& member, Value&& value, Signal changed)
{
    if (member == value)
        return false;
    member = std::forward<Value>(value);
    std::invoke(changed, object);
    return true;
}

} // namespace cardora
