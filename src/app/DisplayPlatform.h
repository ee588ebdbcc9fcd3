#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace cardora {

// Which Qt platform plugin to ask for before the application object exists.
// Cardora needs X11 for its hot key and selections; in a Wayland session it
// runs through XWayland, unless the user chose a platform or there is no X
// server at all.
struct DisplayPlatform {
    std::optional<QByteArray> qpaPlatform;  // the QT_QPA_PLATFORM to set
    QString logLine;                        // one line to log, or empty

    static DisplayPlatform choose(const QProcessEnvironment& environment);
    // Chooses from the process environment and sets QT_QPA_PLATFORM.
    static QString apply();
};

} // namespace cardora
