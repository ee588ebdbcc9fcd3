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


// Account pages


// Capture, hot key and permissions


// Overlay and card workflow


// Settings and onboarding


} // namespace cardora::texts
