#pragma once

namespace cardora {

// What the application delegate asks of the coordinator.
class CoordinatorActions {
public:
    virtual ~CoordinatorActions();

    // Capture the selection and show the editor (also when it is shown).
    virtual void handleHotkeyPressed() = 0;
    // Quit: release the hot key, then hide the editor.
    virtual void unregisterHotkeyAndHideOverlay() = 0;
};

} // namespace cardora
