#pragma once

#include "settings/SettingsCategory.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace cardora {

class SettingsViewModel;
class SidebarItem;

// The column left of the settings pages: "SETTINGS" above one row per
// category the model lists. Choosing a row selects its category in the
// model; the model's selection marks the row, whoever made it.
class SettingsSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 200;

    explicit SettingsSidebar(SettingsViewModel& model, QWidget* parent = nullptr);

    QList<SidebarItem*> items() const { return m_items; }
    SidebarItem* item(SettingsCategory category) const;

private:
    // Rows are matched by category when the list changes, so a row that
    // stays keeps its state.
    void showCategories(const QList<SettingsCategory>& categories);
    void markSelection();

    SettingsViewModel* m_model;
    QVBoxLayout* m_rows;
    QList<SidebarItem*> m_items;
};

} // namespace cardora
