#pragma once

#include <QString>

namespace cardora {

// What the app knows about its own installation. "path" stands for
// the application bundle's location: the executable's file path, or the
// AppImage's own file when it runs from one.
struct BundleInfo {
    QString identifier;
    QString version;   // empty: unknown
    QString build;     // empty: unknown
    QString path;

    // The running executable, with the build configuration's version.
    static BundleInfo current();
};

} // namespace cardora
