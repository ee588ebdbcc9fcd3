/*
 * Splits the decision from its effect: choose() only reads the environment it is given, and
 * apply() writes the result into the process environment. Qt reads these variables while the
 * application object is built, so apply() has to run before that.
 */
#include "app/DisplayPlatform.h"

namespace cardora {

DisplayPlatform DisplayPlatform::choose(const QProcessEnvironment& environment)
{
    DisplayPlatform choice;
    // Decided before the early returns, so it holds on every road; a variable set but empty still
    // counts as the user's own.
    choice.withoutSharedMemory = !environment.contains(QStringLiteral("QT_XCB_NO_MITSHM"));
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        return choice;
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
    if (!wayland)
        return choice;
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        choice.qpaPlatform = QByteArrayLiteral("xcb");
        return choice;
    }
    choice.logLine = QStringLiteral(
        "⚠️ Wayland session without an X server (no DISPLAY): Ctrl+Alt+A and text capture need X11 and are off; "
        "the tray and the settings still work");
    return choice;
}

QString DisplayPlatform::apply()
{
    const DisplayPlatform choice = choose(QProcessEnvironment::systemEnvironment());
    // Left unset, Qt picks the platform itself.
    if (choice.qpaPlatform)
        qputenv("QT_QPA_PLATFORM", *choice.qpaPlatform);
    if (choice.withoutSharedMemory)
        qputenv("QT_XCB_NO_MITSHM", "1");
    return choice.logLine;
}

} // namespace cardora
