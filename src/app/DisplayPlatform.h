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
//
// Windows are painted without shared memory (MIT-SHM): Qt's X11 backing
// store has the X server make each segment and hand it over as a file
// descriptor, and at its limit of open files a process cannot take one in:
// the descriptor is dropped and Qt waits for the reply for ever, on the GUI
// thread, the first time a window is sized. The images go over the X
// connection instead, which a window as large as a screen does in a few
// milliseconds (bench/). A user's own QT_XCB_NO_MITSHM stands.
struct DisplayPlatform {
    std::optional<QByteArray> qpaPlatform;  // the QT_QPA_PLATFORM to set
    bool withoutSharedMemory = false;       // whether to set QT_XCB_NO_MITSHM
    QString logLine;                        // one line to log, or empty

    static DisplayPlatform choose(const QProcessEnvironment& environment);
    // Chooses from the process environment and sets QT_QPA_PLATFORM and
    // QT_XCB_NO_MITSHM.
    static QString apply();
};

} // namespace cardora
