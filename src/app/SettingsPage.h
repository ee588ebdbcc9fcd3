#pragma once

#include <QString>

// The settings pages the app opens, by their titles (a page's title is its
// identity). The settings window maps a title to its page.
namespace cardora::settingsPage {

inline const QString onboarding = QStringLiteral("Onboarding");
inline const QString deckConfiguration = QStringLiteral("Deck Configuration");
inline const QString cardTypes = QStringLiteral("Card Types");
inline const QString quizletImport = QStringLiteral("Import from Quizlet");
inline const QString mainFeatures = QStringLiteral("Main Features");
inline const QString feedback = QStringLiteral("Feedback");
inline const QString account = QStringLiteral("Account");
inline const QString ankiConnect = QStringLiteral("Connect to Anki");
inline const QString about = QStringLiteral("About Cardora");

} // namespace cardora::settingsPage
