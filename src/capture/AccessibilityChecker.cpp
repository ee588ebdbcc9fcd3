/*
 * Puts the trust request off to a later turn of the event loop; accessibility is captured by
 * reference, so it must still exist when that turn comes.
 */
#include "capture/AccessibilityChecker.h"

#include "base/LinuxTexts.h"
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
            logLine(texts::logAccessibilityPromptShown);
    });
}

} // namespace cardora
