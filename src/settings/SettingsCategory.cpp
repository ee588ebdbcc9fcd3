/*
 * Keeps title and icon of each category in one table that every function here scans, so the
 * lookups and the ordered list cannot drift apart.
 */
#include "settings/SettingsCategory.h"

namespace cardora {

namespace {

// Raw UTF-16 pointers allow a constexpr table; the conversion to QString reads up to the
// terminating zero.
struct CategoryInfo {
    SettingsCategory category;
    const char16_t* title;
    const char16_t* icon;
};

// Row order is the order allSettingsCategories() returns. Titles must stay unique, as the title
// lookup stops at the first match.
constexpr CategoryInfo kCategories[] = {
    {SettingsCategory::onboarding, u"Onboarding", u"sparkles"},
    {SettingsCategory::deckConfiguration, u"Deck Configuration", u"square.stack.3d.up.fill"},
    {SettingsCategory::cardTypes, u"Card Types", u"rectangle.3.group.fill"},
    {SettingsCategory::quizletImport, u"Import from Quizlet", u"square.and.arrow.down.fill"},
    {SettingsCategory::mainFeatures, u"Main Features", u"list.bullet.rectangle.fill"},
    {SettingsCategory::feedback, u"Feedback", u"bubble.left.and.bubble.right.fill"},
    {SettingsCategory::account, u"Account", u"person.crop.circle.fill"},
    {SettingsCategory::ankiConnect, u"Connect to Anki", u"link.circle.fill"},
    {SettingsCategory::about, u"About Cardora", u"info.circle.fill"},
};

const CategoryInfo& info(SettingsCategory category)
{
    for (const CategoryInfo& entry : kCategories) {
        if (entry.category == category)
            return entry;
    }
    // A value without a row falls back to Deck Configuration. This goes by index, so moving rows
    // changes the fallback.
    return kCategories[1];
}

} // namespace

QString settingsCategoryTitle(SettingsCategory category)
{
    return QString::fromUtf16(info(category).title);
}

QString settingsCategoryIcon(SettingsCategory category)
{
    return QString::fromUtf16(info(category).icon);
}

QList<SettingsCategory> allSettingsCategories()
{
    QList<SettingsCategory> all;
    for (const CategoryInfo& entry : kCategories)
        all << entry.category;
    return all;
}

// "Deck Configuration" finds its category; "deck configuration" or an empty title gives nullopt,
// which the caller has to handle.
std::optional<SettingsCategory> settingsCategoryFromTitle(const QString& title)
{
    for (const CategoryInfo& entry : kCategories) {
        if (title == QString::fromUtf16(entry.title))
            return entry.category;
    }
    return std::nullopt;
}

} // namespace cardora
