#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include <QTimer>

namespace cardora {

class Accessibility;

// Polls the accessibility trust while it is missing and runs a closure once,
// as soon as it is granted.
class AccessibilityPermissionMonitor : public QObject {
    Q_OBJECT
public:
    AccessibilityPermissionMonitor(double interval, Accessibility& accessibility, QObject* parent = nullptr);
    ~AccessibilityPermissionMonitor() override;

    void startMonitoring(std::function<void()> onPermissionGranted);
    void stopMonitoring();
    void checkPermission();

    bool isMonitoring() const { return m_isMonitoring; }
    double interval() const { return m_interval; }
    QTimer* timer() const { return m_timer; }

private:
    Accessibility& m_accessibility;
    QPointer<QTimer> m_timer;
    const double m_interval;
    std::function<void()> m_onPermissionGranted;
    bool m_isMonitoring = false;
};

} // namespace cardora
