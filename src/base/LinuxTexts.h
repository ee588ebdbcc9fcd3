#pragma once

#include <QString>

// User-facing texts reworded for Linux: key names, key glyphs and places in
// the desktop. Everything else the app shows is used word for word, so the
// few texts that differ are kept here where they are easy to see and change.
namespace cardora::texts {

// Anki help window and Quizlet import
// Anki's own shortcut for Tools → Add-ons is Ctrl+Shift+A on Linux.
inline const QString ankiAddonsStep =
    QStringLiteral("In the Anki menu bar, click on Tools → Add-ons (or press Ctrl+Shift+A).");
inline const QString ankiAllSetStep =
    QStringLiteral("Cardora AI will now be able to create flashcards in your Anki decks. Press Ctrl+Alt+A to start capturing text!");


// Capture, hot key and permissions
inline const QString hotkeyRegistrationFailedInformative = QStringLiteral(
    "Could not register Ctrl+Alt+A. This usually means:\n\n"
    "1. Another instance of Cardora is running\n"
    "2. Another application already uses Ctrl+Alt+A\n\n"
    "Please check for duplicate instances in the system tray.");
inline const QString hotkeyRegistrationWarningInformative = QStringLiteral(
    "The hotkey was registered but may not be active. Please check that no other application "
    "uses Ctrl+Alt+A with Caps Lock or Num Lock on.");
inline const QString hotkeyStoppedWorkingInformative = QStringLiteral(
    "The Ctrl+Alt+A hotkey became inactive. This usually means:\n\n"
    "1. Another application took over Ctrl+Alt+A\n"
    "2. The connection to the X server was interrupted\n\n"
    "Close the application that uses Ctrl+Alt+A. The shortcut will resume automatically once it is free.");

// Card editor
inline const QString overlaySaveHint = QStringLiteral("Ctrl+Enter to save");

} // namespace cardora::texts
