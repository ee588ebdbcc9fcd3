#pragma once

#include "platform/KeyboardTap.h"

#include <QObject>

#include <functional>
#include <memory>

namespace cardora {

class AccessibilityPermissionMonitor;
class Accessibility;
class Alerts;
class HotkeyManager;

// Keeps the hot key alive: registers it once the accessibility permission
// is there (watching for it until then), retries a failed registration,
// validates it shortly after and checks it now and then.
class HotkeySupervisor final : public QObject {
    Q_OBJECT
public:
    // The waits of the supervision; tests shorten them.
    struct Timings {
        int validationMs = 500;
        int retryMs = 1000;
        int periodicCheckMs = 30000;
        int permissionPromptMs = 1000;
        double permissionPollSeconds = 1.0;
    };

    // onPress runs for every press of the chord.
    HotkeySupervisor(Accessibility& accessibility, KeyboardTap::Factory keyboardTaps, Alerts& alerts, Timings timings,
                     std::function<void()> onPress, QObject* parent = nullptr);
    ~HotkeySupervisor() override;

    void checkAccessibilityPermissions();
    void registerHotkeys();
    void startAccessibilityMonitoring();
    void scheduleHotkeyRetry();
    void schedulePeriodicHotkeyCheck();
    void checkHotkeyPeriodically();
    void validateHotkey();
    void unregisterHotkey();

    AccessibilityPermissionMonitor* accessibilityMonitor() const { return m_accessibilityMonitor.get(); }
    bool hotkeyRegistered() const { return m_hotkeyRegistered; }
    bool hotkeyValidationScheduled() const { return m_hotkeyValidationScheduled; }

private:
    Accessibility& m_accessibility;
    Timings m_timings;
    std::function<void()> m_onPress;
    std::unique_ptr<HotkeyManager> m_hotkeyManager;
    std::unique_ptr<AccessibilityPermissionMonitor> m_accessibilityMonitor;
    bool m_hotkeyRegistered = false;
    bool m_hotkeyValidationScheduled = false;
};

} // namespace cardora
