/*
 * Picks each setting at the moment it is asked for: the environment variable first, then the
 * default compiled in. The accessors keep no state and go through value(), apart from the version
 * and the build number.
 */
#include "base/BuildConfig.h"

#include "BuildConfigValues.h"

#include <QtGlobal>

namespace cardora {

QString BuildConfig::value(const char* envName, const char* compiledDefault)
{
    const QByteArray fromEnv = qgetenv(envName);
    // A variable set to nothing counts as not set, so it cannot blank out a default.
    if (!fromEnv.isEmpty())
        return QString::fromUtf8(fromEnv);
    return QString::fromUtf8(compiledDefault);
}

// QStringLiteral takes only a string literal, so both macros must expand to quoted text.
QString BuildConfig::version() { return QStringLiteral(CARDORA_VERSION_STRING); }
QString BuildConfig::buildNumber() { return QStringLiteral(CARDORA_BUILD_NUMBER_STRING); }

QUrl BuildConfig::backendUrl()
{
    return QUrl(value("CARDORA_BACKEND_URL", CARDORA_DEFAULT_BACKEND_URL));
}

QString BuildConfig::backendAnonKey()
{
    return value("CARDORA_BACKEND_ANON_KEY", CARDORA_DEFAULT_BACKEND_ANON_KEY);
}

QString BuildConfig::analyticsHost()
{
    return value("CARDORA_ANALYTICS_HOST", CARDORA_DEFAULT_ANALYTICS_HOST);
}

QString BuildConfig::analyticsKey()
{
    return value("CARDORA_ANALYTICS_KEY", CARDORA_DEFAULT_ANALYTICS_KEY);
}

QUrl BuildConfig::updateFeedUrl()
{
    return QUrl(value("CARDORA_UPDATE_FEED_URL", CARDORA_DEFAULT_UPDATE_FEED_URL));
}

QUrl BuildConfig::ankiConnectUrl()
{
    // This default is written here and does not come from the build's values.
    return QUrl(value("CARDORA_ANKICONNECT_URL", "http://127.0.0.1:8765"));
}

QUrl BuildConfig::imageSearchUrl()
{
    return QUrl(value("CARDORA_IMAGE_SEARCH_URL", CARDORA_DEFAULT_IMAGE_SEARCH_URL));
}

QUrl BuildConfig::strokeDataUrl()
{
    return QUrl(value("CARDORA_STROKE_DATA_URL", CARDORA_DEFAULT_STROKE_DATA_URL));
}

} // namespace cardora
