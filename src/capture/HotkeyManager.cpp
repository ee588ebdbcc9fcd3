/*
 * Makes a keyboard tap through the factory, turns chord presses into queued calls of the handler,
 * and looks after the tap with a repeating timer. A successful registration starts the timer; a
 * check that finds the tap disabled enables it again and has the result verified a little later.
 * Handler, timer setup and alerts all go through calls queued on this object, so none of them runs
 * inside the tap's callback or after the manager is destroyed.
 */
#include "capture/HotkeyManager.h"

#include "platform/Alerts.h"
#include "base/LinuxTexts.h"
#include "base/Log.h"

#include <QRandomGenerator>
#include <QTimer>

namespace cardora {

namespace {
const QString rule = QString(60, u'=');
} // namespace

HotkeyManager::HotkeyManager(KeyboardTap::Factory tapFactory, Alerts& alerts, QObject* parent)
    : QObject(parent)
    , m_tapFactory(std::move(tapFactory))
    , m_alerts(alerts)
{
    logLine(QStringLiteral("⌨️ HotkeyManager initialized"));
}

HotkeyManager::~HotkeyManager()
{
    unregisterHotkey();
}

bool HotkeyManager::registerHotkey(std::function<void()> handler)
{
    // Stored before the tap is made and kept when registration fails, so hasHandler() does not
    // tell whether a tap is working.
    m_hotkeyHandler = std::move(handler);
    logLine(rule);
    logLine(texts::logRegisteringShortcut);
    logLine(rule);

    // A tap left over from an attempt that came up disabled goes first: two
    // taps of one client would share the same grabs.
    if (m_eventTap) {
        m_eventTap->invalidate();
        m_eventTap.reset();
    }
    std::unique_ptr<KeyboardTap> tap =
        m_tapFactory([this](const KeyEvent& event) { return handleTapEvent(event); });
    if (!tap) {
        logLine(QStringLiteral("❌ Failed to create event tap!"));
        logLine(QStringLiteral("   Possible causes:"));
        logLine(QStringLiteral("   1. Accessibility permissions not granted"));
        logLine(QStringLiteral("   2. Another instance is already running (MOST COMMON)"));
        logLine(QStringLiteral("   3. System resources exhausted"));
        showRegistrationFailedAlert();
        return false;
    }
    // The tap is kept even if it stays disabled: eventTap() is then not null although this method
    // returns false, and the next registration drops it.
    m_eventTap = std::move(tap);
    m_eventTap->setEnabled(true);

    if (m_eventTap->isEnabled()) {
        logLine(QStringLiteral("✅ Event tap registered and ENABLED successfully"));
        logLine(texts::logHotkeyActive);
        m_failedAlertShown = m_warningAlertShown = m_stoppedAlertShown = false;
        startMonitoring();
        return true;
    }
    logLine(QStringLiteral("⚠️ WARNING: Event tap created but NOT enabled!"));
    logLine(QStringLiteral("⚠️ Hotkey may not work - check Accessibility permissions"));
    showRegistrationWarningAlert();
    return false;
}

bool HotkeyManager::matchesChord(const KeyEvent& event, quint32 chordKeyCode)
{
    // CapsLock with Ctrl+Alt is masked away and the rest equals wanted, so it matches; Shift with
    // Ctrl+Alt leaves ShiftMask in the result, so it does not.
    constexpr quint32 tested = keys::ShiftMask | keys::ControlMask | keys::Mod1Mask | keys::Mod4Mask;
    constexpr quint32 wanted = keys::ControlMask | keys::Mod1Mask;
    return event.keyCode == chordKeyCode && (event.modifiers & tested) == wanted;
}

bool HotkeyManager::handleTapEvent(const KeyEvent& event)
{
    // The tap knows the key code for this keyboard; the fixed code serves while no tap is held, as
    // during the factory's own call.
    if (!matchesChord(event, m_eventTap ? m_eventTap->chordKeyCode() : keys::physicalAKeyCode))
        return false;
    logLine(texts::logHotkeyTriggered);
    // The handler is read when the queued call runs, so one cleared in
    // between is not called.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs a copy, because a handler that calls unregisterHotkey clears the member while
            // it is still running.
            if (auto handler = m_hotkeyHandler)
                handler();
        },
        Qt::QueuedConnection);
    return true;
}

void HotkeyManager::startMonitoring()
{
    delete m_monitoringTimer;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Two calls of startMonitoring before the event loop turns queue this twice; the
            // second run removes the first one's timer, so only one keeps ticking.
            delete m_monitoringTimer;
            m_monitoringTimer = new QTimer(this);
            m_monitoringTimer->setInterval(watchdogIntervalMs);
            connect(m_monitoringTimer, &QTimer::timeout, this, &HotkeyManager::checkEventTapStatus);
            m_monitoringTimer->start();
            logLine(QStringLiteral("✅ Event tap monitoring started (checks every 10 seconds)"));
        },
        Qt::QueuedConnection);
}

void HotkeyManager::checkEventTapStatus()
{
    if (!m_eventTap) {
        logLine(QStringLiteral("⚠️ Event tap check: eventTap is nil"));
        return;
    }
    if (m_eventTap->isEnabled()) {
        // bounded(5) gives 0 to 4, so about one healthy check in five is logged, on average every
        // 50 seconds.
        if (QRandomGenerator::system()->bounded(5) == 0)
            logLine(QStringLiteral("✅ Event tap monitoring: Still active"));
        return;
    }
    logLine(QStringLiteral("⚠️ WARNING: Event tap became INACTIVE! Attempting to re-enable..."));
    m_eventTap->setEnabled(true);
    QTimer::singleShot(m_verificationDelayMs, this, &HotkeyManager::verifyReenabledTap);
}

void HotkeyManager::verifyReenabledTap()
{
    if (!m_eventTap)
        return;
    if (m_eventTap->isEnabled()) {
        logLine(QStringLiteral("✅ Event tap re-enabled successfully"));
        // Cleared only here and by a successful registration, so a tap that stays down over many
        // checks alerts once, and a later failure can alert again.
        m_stoppedAlertShown = false;
        return;
    }
    logLine(QStringLiteral("❌ CRITICAL: Event tap cannot be re-enabled!"));
    logLine(QStringLiteral("❌ Hotkey will remain inactive until Accessibility permissions are restored"));
    logLine(QStringLiteral("❌ This may indicate Accessibility permissions were revoked"));
    showStoppedWorkingAlert();
}

void HotkeyManager::unregisterHotkey()
{
    logLine(QStringLiteral("🧹 Unregistering hotkey..."));
    if (m_monitoringTimer) {
        m_monitoringTimer->stop();
        delete m_monitoringTimer;
    }
    if (m_eventTap) {
        m_eventTap->setEnabled(false);
        m_eventTap->invalidate();
    }
    // The pointers are null from here on, so a second call, such as the destructor's after an
    // explicit one, does nothing but log.
    m_eventTap.reset();
    m_hotkeyHandler = nullptr;
    logLine(QStringLiteral("✅ Hotkey unregistered and cleaned up"));
}

// The shell retries a failed registration every second and the watchdog
// checks every ten: an alert per attempt would bury the user in windows.
void HotkeyManager::showAlertOnce(bool& shown, const Alert& alert)
{
    if (shown)
        return;
    // Set before the alert is queued, so a second failure in the same turn adds no other. The
    // closure copies the alert, since callers pass a temporary.
    shown = true;
    QMetaObject::invokeMethod(
        this, [this, alert] { m_alerts.show(alert); }, Qt::QueuedConnection);
}

void HotkeyManager::showRegistrationFailedAlert()
{
    showAlertOnce(m_failedAlertShown, {QStringLiteral("Failed to Register Hotkey"),
                                       texts::hotkeyRegistrationFailedInformative, Alert::Style::Critical, {}});
}

void HotkeyManager::showRegistrationWarningAlert()
{
    showAlertOnce(m_warningAlertShown,
                  {QStringLiteral("Hotkey Registration Warning"), texts::hotkeyRegistrationWarningInformative,
                   Alert::Style::Warning, {QStringLiteral("OK")}});
}

void HotkeyManager::showStoppedWorkingAlert()
{
    showAlertOnce(m_stoppedAlertShown, {QStringLiteral("Hotkey Stopped Working"),
                                        texts::hotkeyStoppedWorkingInformative, Alert::Style::Warning,
                                        {QStringLiteral("OK")}});
}

} // namespace cardora
