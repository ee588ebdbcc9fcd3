#pragma once

#include <QFunctionPointer>
#include <QString>

namespace cardora {

// A part of Cardora built as a library of its own ("<name>.so" next to the
// executable) and loaded on its first use, so that the libraries behind it
// (Tesseract, the media backend) are not mapped into an app that only waits
// in the tray. A module stays loaded once loaded.
class PlatformModule {
public:
    // The module's entry function. Throws PlatformError with the loader's
    // reason when the module is missing, cannot be loaded or lacks the entry.
    static QFunctionPointer entry(const QString& name, const char* symbol, const QString& folder = {});
    // Where the modules are looked for: the executable's folder.
    static QString defaultFolder();
};

} // namespace cardora
