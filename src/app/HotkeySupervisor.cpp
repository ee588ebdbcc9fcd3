/*
 * Keeps the chord registered by chaining single-shot timers, each bound to this object so that its
 * destruction cancels them. checkAccessibilityPermissions either registers at once or starts the
 * permission monitor, whose callback leads back to registerHotkeys; a failed registration leads
 * back there too, after retryMs. Two flags steer the flow: m_hotkeyRegistered turns further
 * registrations into no-ops, and m_hotkeyValidationScheduled keeps the periodic check to a single
 * chain.
 */
#include "app/HotkeySupervisor.h"

#include "base/Log.h"
#include "capture/AccessibilityChecker.h"
#include "capture/AccessibilityPermissionMonitor.h"
#include "capture/HotkeyManager.h"
#include "platform/Accessibility.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace cardora {

HotkeySupervisor::HotkeySupervisor(Accessibility& accessibility, KeyboardTap::Factory keyboardTaps, Alerts& alerts,
                                   Timings timings, std::function<void()> onPress, QObject* parent)
    : QObject(parent)
    , m_accessibility(accessibility)
    , m_timings(timings)
    , m_onPress(std::move(onPress))
    , m_hotkeyManager(std::make_unique<HotkeyManager>(std::move(keyboardTaps), alerts))
{
}

// The hot-key manager lets go of its grab when it goes.
HotkeySupervisor::~HotkeySupervisor() = default;

void HotkeySupervisor::unregisterHotkey()
{
    if (m_hotkeyManager)
        m_hotkeyManager->unregisterHotkey();
}

void HotkeySupervisor::checkAccessibilityPermissions()
{
    // A monitor from an earlier call goes first, so that no poll keeps running once the permission
    // is there, and a missing permission starts with a fresh one.
    if (m_accessibilityMonitor) {
        m_accessibilityMonitor->stopMonitoring();
        m_accessibilityMonitor.reset();
    }
    if (m_accessibility.isTrusted()) {
        logLine(QStringLiteral("✅ App has Accessibility permissions"));
        registerHotkeys();
        return;
    }
    logLine(QStringLiteral("⚠️ App does NOT have Accessibility permissions"));
    logLine(QStringLiteral("📋 Text capture via Accessibility API will NOT work!"));
    // The lambda holds the object's address and not this, so the Accessibility object has to
    // outlive the supervisor.
    Accessibility* accessibility = &m_accessibility;
    QTimer::singleShot(m_timings.permissionPromptMs, this,
                       [accessibility] { AccessibilityChecker::requestPermissionPrompt(*accessibility); });
    startAccessibilityMonitoring();
}

void HotkeySupervisor::startAccessibilityMonitoring()
{
    if (!m_accessibilityMonitor)
        m_accessibilityMonitor =
            std::make_unique<AccessibilityPermissionMonitor>(m_timings.permissionPollSeconds, m_accessibility);
    QPointer<HotkeySupervisor> self(this);
    m_accessibilityMonitor->startMonitoring([self] {
        logLine(QStringLiteral("🎉 Accessibility permission granted - registering hotkey without restart"));
        if (self)
            self->registerHotkeys();
    });
}

void HotkeySupervisor::registerHotkeys()
{
    // Retries, the permission callback and outside callers can all arrive here; the flag stops a
    // second registration.
    if (!m_hotkeyManager || m_hotkeyRegistered)
        return;
    // Asked again on every try: if the permission went away between two retries, the retrying ends
    // here and the monitor takes over.
    if (!m_accessibility.isTrusted()) {
        logLine(QStringLiteral("⏳ Hotkey registration deferred until Accessibility permission is granted"));
        startAccessibilityMonitoring();
        return;
    }
    // The callback is held by the manager, so it checks that the supervisor still exists, and that
    // m_onPress is set, because calling an empty std::function throws.
    QPointer<HotkeySupervisor> self(this);
    const bool registered = m_hotkeyManager->registerHotkey([self] {
        if (self && self->m_onPress)
            self->m_onPress();
    });
    if (registered) {
        m_hotkeyRegistered = true;
        // With the default timings the tap is looked at once after 500 ms and then every 30 s.
        QTimer::singleShot(m_timings.validationMs, this, &HotkeySupervisor::validateHotkey);
        schedulePeriodicHotkeyCheck();
        logLine(QStringLiteral("✅ Hotkeys registered"));
        return;
    }
    // The manager alerted once for this failure; retries stay quiet until
    // one succeeds.
    logLine(QStringLiteral("⚠️ Hotkey registration failed - will retry"));
    scheduleHotkeyRetry();
}

void HotkeySupervisor::scheduleHotkeyRetry()
{
    if (m_hotkeyRegistered)
        return;
    QTimer::singleShot(m_timings.retryMs, this, [this] {
        // The permission callback or a direct call may have registered the hot key during the
        // wait.
        if (m_hotkeyRegistered)
            return;
        logLine(QStringLiteral("🔁 Retrying hotkey registration..."));
        registerHotkeys();
    });
}

void HotkeySupervisor::schedulePeriodicHotkeyCheck()
{
    // The flag is never cleared, because checkHotkeyPeriodically arms its own next run; a second
    // start would double the checks.
    if (m_hotkeyValidationScheduled)
        return;
    m_hotkeyValidationScheduled = true;
    QTimer::singleShot(m_timings.periodicCheckMs, this, &HotkeySupervisor::checkHotkeyPeriodically);
}

void HotkeySupervisor::checkHotkeyPeriodically()
{
    if (!m_hotkeyManager)
        return;
    KeyboardTap* tap = m_hotkeyManager->eventTap();
    if (tap && tap->isEnabled()) {
        // bounded(5) yields 0 to 4, so about one healthy check in five is logged, on average every
        // 150 s at the default period.
        if (QRandomGenerator::global()->bounded(5) == 0)
            logLine(QStringLiteral("✅ Periodic hotkey check: Still active"));
    } else {
        logLine(QStringLiteral("❌ CRITICAL: Periodic check found hotkey is INACTIVE!"));
        logLine(QStringLiteral("❌ HotkeyManager should have detected this - checking manually..."));
        m_hotkeyManager->checkEventTapStatus();
    }
    // Armed again whatever was found, so an inactive tap is looked at once more after the next
    // period.
    QTimer::singleShot(m_timings.periodicCheckMs, this, &HotkeySupervisor::checkHotkeyPeriodically);
}

// Only logs what it finds; nothing is registered again from here.
void HotkeySupervisor::validateHotkey()
{
    if (!m_hotkeyManager)
        return;
    KeyboardTap* tap = m_hotkeyManager->eventTap();
    if (tap && tap->isEnabled()) {
        logLine(QStringLiteral("✅ Hotkey validation: Ctrl+Alt+A is ACTIVE"));
        return;
    }
    logLine(QStringLiteral("⚠️ WARNING: Hotkey validation failed - Ctrl+Alt+A may not work"));
    logLine(QStringLiteral("⚠️ This usually means:"));
    logLine(QStringLiteral("   1. Accessibility permissions not granted"));
    logLine(QStringLiteral("   2. Another app instance is interfering"));
    logLine(QStringLiteral("   3. System event tap resources exhausted"));
}

} // namespace cardora
