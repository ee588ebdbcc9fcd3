#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace cardora {

// A key press seen by the tap: the X key code and the X modifier state.
struct KeyEvent {
    quint32 keyCode = 0;
    quint32 modifiers = 0;
};

namespace keys {
// X11 modifier state bits.
constexpr quint32 ShiftMask = 1 << 0;
constexpr quint32 LockMask = 1 << 1;
constexpr quint32 ControlMask = 1 << 2;
constexpr quint32 Mod1Mask = 1 << 3; // Alt
constexpr quint32 Mod2Mask = 1 << 4; // usually NumLock
constexpr quint32 Mod4Mask = 1 << 6; // Super
// The physical A key (XKB name AC01) under the evdev and xfree86 key codes
// that Linux X servers use, whatever the layout prints on it. The X11 tap
// asks the server for the key code of AC01 and falls back to this one.
constexpr quint32 physicalAKeyCode = 38;
} // namespace keys

// A system-wide tap for the hot-key chord. The callback sees the key presses
// of the chord and returns true to swallow them.
class KeyboardTap {
public:
    using Callback = std::function<bool(const KeyEvent&)>;
    // Makes a tap, or nothing when it cannot be made at all (for instance
    // when another client already holds the chord).
    using Factory = std::function<std::unique_ptr<KeyboardTap>(Callback)>;

    virtual ~KeyboardTap();

    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Detaches the tap for good; the callback is never called again.
    virtual void invalidate() = 0;
    // The key code of the chord's key, as the events report it.
    virtual quint32 chordKeyCode() const { return keys::physicalAKeyCode; }
};

} // namespace cardora
