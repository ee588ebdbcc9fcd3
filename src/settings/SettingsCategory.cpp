#include "settings/SettingsCategory.h"

namespace cardora {

QString settingsCategoryTitle(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::quizletImport: return QStringLiteral("Import from Quizlet");
    case SettingsCategory::account: return QStringLiteral("Account");
    }
    return {};
}

QString settingsCategoryIcon(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::quizletImport: return QStringLiteral("square.and.arrow.down.fill");
    case SettingsCategory::account: return QStringLiteral("person.crop.circle.fill");
    }
    return {};
}

QList<SettingsCategory> allSettingsCategories()
{
    return {SettingsCategory::quizletImport, SettingsCategory::account};
}

std::optional<SettingsCategory> settingsCategoryFromTitle(const QString& title)
{
    for (SettingsCategory category : allSettingsCategories()) {
        if (settingsCategoryTitle(category) == title)
            return category;
    }
    return std::nullopt;
}

} // namespace cardora
