#pragma once

#include <QString>

// User-facing texts reworded for Linux: key names, key glyphs and places in
// the desktop. Everything else the app shows is used word for word, so the
// few texts that differ are kept here where they are easy to see and change.
namespace cardora::texts {

// Keys
inline const QString hotKey = QStringLiteral("Ctrl+Alt+A");
inline const QString saveKey = QStringLiteral("Ctrl+Enter");
inline const QString commandKey = QStringLiteral("Ctrl");
inline const QString optionKey = QStringLiteral("Alt");


// Anki help window and Quizlet import
// Anki's own shortcut for Tools → Add-ons is Ctrl+Shift+A on Linux.
inline const QString ankiAddonsStep =
    QStringLiteral("In the Anki menu bar, click on Tools → Add-ons (or press Ctrl+Shift+A).");
inline const QString ankiAllSetStep =
    QStringLiteral("Cardora AI will now be able to create flashcards in your Anki decks. Press Ctrl+Alt+A to start capturing text!");


// Account pages


// Capture, hot key and permissions


// Overlay and card workflow


// Settings and onboarding


} // namespace cardora::texts
