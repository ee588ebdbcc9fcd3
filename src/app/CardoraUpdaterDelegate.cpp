/*
 * Clears isCheckingForUpdates on each of the updater's three reports and logs the outcome; the
 * flag is never raised here, so whoever starts a check must set it.
 */
#include "app/CardoraUpdaterDelegate.h"

#include "base/Log.h"

namespace cardora {

void CardoraUpdaterDelegate::didNotFindUpdate(const std::optional<QString>& error)
{
    isCheckingForUpdates = false;
    if (error)
        logLine(QStringLiteral("ℹ️ No update found: ") + *error);
    else
        logLine(QStringLiteral("✅ No updates available - running the latest version"));
}

void CardoraUpdaterDelegate::didFindValidUpdate(const QString& version)
{
    isCheckingForUpdates = false;
    logLine(QStringLiteral("🆕 Update found: version ") + version);
}

void CardoraUpdaterDelegate::didFinishUpdateCycle(CheckKind kind, const std::optional<QString>& error)
{
    Q_UNUSED(kind);
    // Cleared here too, so a cycle that ends without either of the other reports can't leave the
    // flag raised.
    isCheckingForUpdates = false;
    if (error)
        logLine(QStringLiteral("⚠️ Update cycle finished with error: ") + *error);
    else
        logLine(QStringLiteral("✅ Update cycle finished successfully"));
}

} // namespace cardora
