#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace cardora {

// The pages of the settings window, in sidebar order. The title is the
// category's identity and what the window shows for it.
enum class SettingsCategory {
    onboarding,
    deckConfiguration,
    cardTypes,
    quizletImport,
    mainFeatures,
    feedback,
    account,
    ankiConnect,
    about,
};

QString settingsCategoryTitle(SettingsCategory category);
QString settingsCategoryIcon(SettingsCategory category); // symbol name
// All nine, in sidebar order.
QList<SettingsCategory> allSettingsCategories();
// The category with exactly this title (letter case counts).
std::optional<SettingsCategory> settingsCategoryFromTitle(const QString& title);

} // namespace cardora
