/*
 * Makes keyboard taps steered by a shared control object, which also counts those made and
 * invalidated. The factory and its taps refer to the control, so it must outlive them. Tests
 * deliver keys through press().
 */
#include "FakeKeyboardTap.h"

namespace cardora::test {

KeyboardTap::Factory FakeKeyboardTapControl::factory()
{
    return [this](KeyboardTap::Callback callback) -> std::unique_ptr<KeyboardTap> {
        if (refuse)
            return nullptr;
        ++created;
        auto tap = std::make_unique<FakeKeyboardTap>(*this, std::move(callback));
        last = tap.get();
        return tap;
    };
}

FakeKeyboardTap::FakeKeyboardTap(FakeKeyboardTapControl& control, Callback callback)
    : m_control(control)
    , m_callback(std::move(callback))
{
}

FakeKeyboardTap::~FakeKeyboardTap()
{
    // An older tap may go after a newer one was made; it must not clear the newer one's pointer.
    if (m_control.last == this)
        m_control.last = nullptr;
}

void FakeKeyboardTap::setEnabled(bool value)
{
    if (value)
        ++enableCalls;
    if (!value) {
        enabled = false;
    } else {
        // Disabling does not use up the first enable, so comesUpEnabled still decides the next
        // one.
        enabled = m_firstEnable ? m_control.comesUpEnabled : m_control.canBeEnabled;
    }
    if (value)
        m_firstEnable = false;
}

void FakeKeyboardTap::invalidate()
{
    // Repeated calls count once.
    if (!invalidated)
        ++m_control.invalidations;
    invalidated = true;
    m_callback = nullptr;
}

quint32 FakeKeyboardTap::chordKeyCode() const
{
    return m_control.keyCode;
}

bool FakeKeyboardTap::press(const KeyEvent& event)
{
    return m_callback && !invalidated ? m_callback(event) : false;
}

} // namespace cardora::test
