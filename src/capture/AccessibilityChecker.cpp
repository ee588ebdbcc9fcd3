#include "capture/AccessibilityChecker.h"

#include "platform/Accessibility.h"
#include "base/Log.h"

#include <QCoreApplication>
#include <QTimer>

namespace cardora {

void AccessibilityChecker::requestPermissionPrompt(Accessibility& accessibility)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [&accessibility] {
        if (accessibility.requestTrust())
            logLine(QStringLiteral("✅ App already has Accessibility permissions"));
        else
            logLine(QStringLiteral("⚠️ Accessibility permission prompt shown - user needs to grant permission in System Settings"));
    });
}

} // namespace cardora
