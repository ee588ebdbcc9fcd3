#pragma once

#include "platform/KeyboardTap.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include <QTimer>

namespace cardora {

class Alerts;
struct Alert;

// Catches the global chord Ctrl+Alt+A through a keyboard tap, swallows it and
// runs the handler later on the main thread. A watchdog revives the tap when
// it stops working; alerts tell the user when it cannot be made or revived.
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    static constexpr int watchdogIntervalMs = 10000;
    static constexpr int verificationDelayMs = 500;

    HotkeyManager(KeyboardTap::Factory tapFactory, Alerts& alerts, QObject* parent = nullptr);
    ~HotkeyManager() override;

    // Tests shorten the wait before a revived tap is checked.
    void setVerificationDelay(int ms) { m_verificationDelayMs = ms; }

    bool registerHotkey(std::function<void()> handler);
    void startMonitoring();
    void checkEventTapStatus();
    void unregisterHotkey();

    // The installed tap, or null; the shell asks it whether it is enabled.
    KeyboardTap* eventTap() const { return m_eventTap.get(); }
    bool hasHandler() const { return bool(m_hotkeyHandler); }
    QTimer* monitoringTimer() const { return m_monitoringTimer; }

    // The chord: the physical A key (its key code on this keyboard) with Ctrl
    // and Alt down and Shift and Super up; CapsLock, NumLock and other bits do
    // not matter.
    static bool matchesChord(const KeyEvent& event, quint32 chordKeyCode = keys::physicalAKeyCode);
    // The tap's callback: true when the key press is taken.
    bool handleTapEvent(const KeyEvent& event);

private:
    void verifyReenabledTap();
    void showRegistrationFailedAlert();
    void showRegistrationWarningAlert();
    void showStoppedWorkingAlert();
    void showAlertOnce(bool& shown, const Alert& alert);

    KeyboardTap::Factory m_tapFactory;
    Alerts& m_alerts;
    std::function<void()> m_hotkeyHandler;
    std::unique_ptr<KeyboardTap> m_eventTap;
    QPointer<QTimer> m_monitoringTimer;
    int m_verificationDelayMs = verificationDelayMs;

    // Each alert is shown once per failure episode; a success ends the episode.
    bool m_failedAlertShown = false;
    bool m_warningAlertShown = false;
    bool m_stoppedAlertShown = false;
};

} // namespace cardora
