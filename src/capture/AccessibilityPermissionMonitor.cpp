#include "capture/AccessibilityPermissionMonitor.h"

#include "platform/Accessibility.h"
#include "base/Log.h"

#include <QTimer>

namespace cardora {

AccessibilityPermissionMonitor::AccessibilityPermissionMonitor(double interval, Accessibility& accessibility,
                                                               QObject* parent)
    : QObject(parent)
    , m_accessibility(accessibility)
    , m_interval(interval)
{
}

AccessibilityPermissionMonitor::~AccessibilityPermissionMonitor()
{
    delete m_timer;
    m_onPermissionGranted = nullptr;
}

void AccessibilityPermissionMonitor::startMonitoring(std::function<void()> onPermissionGranted)
{
    m_onPermissionGranted = std::move(onPermissionGranted);
    if (m_isMonitoring)
        return;
    m_isMonitoring = true;

    m_timer = new QTimer(this);
    m_timer->setInterval(int(m_interval * 1000));
    // Each tick checks in a later turn of the event loop, never inside the
    // timer callback itself.
    connect(m_timer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_isMonitoring)
                    checkPermission();
            },
            Qt::QueuedConnection);
    });
    m_timer->start();

    logLine(QStringLiteral("👀 Accessibility monitor started (interval: %1s)").arg(logNumber(m_interval)));
    checkPermission();
}

void AccessibilityPermissionMonitor::checkPermission()
{
    if (!m_accessibility.isTrusted())
        return;
    logLine(QStringLiteral("✅ Accessibility permission detected by monitor"));
    // The copy read now is the one that runs, once: stopping clears the
    // stored closure before any later poll could read it again.
    std::function<void()> granted = m_onPermissionGranted;
    QMetaObject::invokeMethod(
        this,
        [this, granted] {
            stopMonitoring();
            if (granted)
                granted();
        },
        Qt::QueuedConnection);
}

void AccessibilityPermissionMonitor::stopMonitoring()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
    }
    m_isMonitoring = false;
    m_onPermissionGranted = nullptr;
    logLine(QStringLiteral("🛑 Accessibility monitor stopped"));
}

} // namespace cardora
