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

// Status menu, single instance and updates
inline const QString createCardMenuTitle = QStringLiteral("Create Card (Ctrl+Alt+A)");
// The updater reads a feed of our own; these are its result dialogs.
inline const QString updateUpToDateTitle = QStringLiteral("Cardora Is Up to Date");
inline const QString updateUpToDateInformative =
    QStringLiteral("You have Cardora %1, the newest version.");
inline const QString updateAvailableTitle = QStringLiteral("Cardora %1 Is Available");
inline const QString updateAvailableInformative =
    QStringLiteral("You have Cardora %2. The download page has Cardora %1.");
inline const QString updateAvailableDownloadButton = QStringLiteral("Open Download Page");
inline const QString updateAvailableLaterButton = QStringLiteral("Later");
inline const QString updateFeedFailedTitle = QStringLiteral("Cardora could not check for updates");
inline const QString updateFeedFailedInformative =
    QStringLiteral("The update information could not be read: %1");
// Shown where the settings window is not part of this build yet.
inline const QString settingsUnavailableTitle = QStringLiteral("Settings Not Available");
inline const QString settingsUnavailableInformative = QStringLiteral(
    "The settings window is not part of this version of Cardora yet. "
    "Cardora keeps working in the tray: press Ctrl+Alt+A to create a card.");

// Card editor
inline const QString overlaySaveHint = QStringLiteral("Ctrl+Enter to save");

} // namespace cardora::texts
