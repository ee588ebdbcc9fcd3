#pragma once

#include "platform/KeyboardTap.h"

namespace cardora::test {

class FakeKeyboardTap;

// Decides what the taps made by factory() do, and reaches the last one.
struct FakeKeyboardTapControl {
    bool refuse = false;          // the factory makes nothing
    bool comesUpEnabled = true;   // a new tap is enabled by setEnabled(true)
    bool canBeEnabled = true;     // setEnabled(true) works later on
    quint32 keyCode = keys::physicalAKeyCode; // the chord key the taps report
    int created = 0;
    int invalidations = 0;
    FakeKeyboardTap* last = nullptr;

    KeyboardTap::Factory factory();
};

class FakeKeyboardTap final : public KeyboardTap {
public:
    FakeKeyboardTap(FakeKeyboardTapControl& control, Callback callback);
    ~FakeKeyboardTap() override;

    bool isEnabled() const override { return enabled && !invalidated; }
    void setEnabled(bool value) override;
    void invalidate() override;
    quint32 chordKeyCode() const override;

    // The system delivers a key press; true when the tap swallowed it.
    bool press(const KeyEvent& event);

    bool enabled = false;
    bool invalidated = false;
    int enableCalls = 0;

private:
    FakeKeyboardTapControl& m_control;
    Callback m_callback;
    bool m_firstEnable = true;
};

} // namespace cardora::test
