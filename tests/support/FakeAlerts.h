/*
 * Records alerts in the order they are shown instead of displaying them, so that tests can count
 * them by exact title.
 */
#pragma once

#include "platform/Alerts.h"

#include <QList>

namespace cardora::test {

class FakeAlerts final : public Alerts {
public:
    QList<Alert> shown;
    void show(const Alert& alert) override { shown.append(alert); }
    int count(const QString& title) const
    {
        int n = 0;
        for (const Alert& a : shown)
            n += a.messageText == title ? 1 : 0;
        return n;
    }
};

} // namespace cardora::test
