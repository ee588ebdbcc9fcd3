#pragma once

#include <QFunctionPointer>
#include <QString>

namespace cardora {

// A part of Cardora built as a library of its own ("<name>.so" in the
// private folder) and loaded on its first use, so that the libraries behind
// it (Tesseract, the media backend) are not mapped into an app that only
// waits in the tray. A module stays loaded once loaded.
class PlatformModule {
public:
    // The module's entry function. Throws PlatformError with the loader's
    // reason when the module is missing, cannot be loaded or lacks the entry.
    static QFunctionPointer entry(const QString& name, const char* symbol, const QString& folder = {});
    // Where the modules and cardora-browser are looked for (helperDirectory()).
    static QString defaultFolder();

    // Cardora's private folder: installed, the one beside bin/ (e.g.
    // /usr/libexec/cardora for /usr/bin/cardora); in a build folder, the
    // executable's own folder.
    static QString helperDirectory();
    static QString helperDirectory(const QString& executableFolder);
    // A program of ours that lives in the private folder (cardora-browser).
    static QString privateExecutable(const QString& name);
};

} // namespace cardora
