#pragma once

#include <QString>
#include <QUrl>

namespace cardora {

// Configuration compiled in from the CMake cache; each value can be
// overridden at run time by the environment variable of the same name.
class BuildConfig {
public:
    static QString version();            // "1.0.0"
    static QString buildNumber();        // "412": the commit count by default
    static QUrl backendUrl();            // CARDORA_BACKEND_URL
    static QString backendAnonKey();     // CARDORA_BACKEND_ANON_KEY
    static QString analyticsHost();      // CARDORA_ANALYTICS_HOST
    static QString analyticsKey();       // CARDORA_ANALYTICS_KEY
    static QUrl updateFeedUrl();         // CARDORA_UPDATE_FEED_URL
    static QUrl ankiConnectUrl();        // CARDORA_ANKICONNECT_URL, for end-to-end tests only
    static QUrl imageSearchUrl();        // CARDORA_IMAGE_SEARCH_URL: scheme and host of the image search
    static QUrl strokeDataUrl();         // CARDORA_STROKE_DATA_URL: the CDN of the character data

private:
    static QString value(const char* envName, const char* compiledDefault);
};

} // namespace cardora
