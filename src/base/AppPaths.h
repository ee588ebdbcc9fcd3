#pragma once

#include <QString>

namespace cardora {

// The folders Cardora keeps its files in. Each is created on first use;
// a failure to create it is left to the writer to report.
class AppPaths {
public:
    // ~/.local/share/CardoraSystem: settings and caches of the app.
    static QString dataDirectory();
    // ~/.cache/CardoraLangMedia: audio and images for Anki notes.
    static QString mediaDirectory();
    // ~/.cache/CardoraSystem: transient caches (HTTP).
    static QString cacheDirectory();
    // A file inside the data folder.
    static QString dataFile(const QString& name);
};

} // namespace cardora
