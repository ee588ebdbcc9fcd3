/*
 * Keeps one row per category the model lists and mirrors the model's selection on them. A click
 * only writes the selection to the model; the mark then comes back through the model's signal, so
 * a selection made elsewhere takes the same path. When the list changes, rows are matched by
 * category, put in the new order and marked again, and the width is worked out afresh.
 */
#include "settings/SettingsSidebar.h"

#include "controls/Layout.h"
#include "controls/ViewBinding.h"
#include "settings/SettingsViewModel.h"
#include "settings/SidebarItem.h"

#include <algorithm>

namespace cardora {

SettingsSidebar::SettingsSidebar(SettingsViewModel& model, QWidget* parent) : QWidget(parent), m_model(&model)
{
    setObjectName(QStringLiteral("settingsSidebar"));
    setFixedWidth(width);
    auto* column = layout::column(this, 0);

    auto* header = layout::column(nullptr, 4, QMargins(20, 24, 20, 12));
    QLabel* title =
        layout::text(QStringLiteral("SETTINGS"), Theme::font(TextStyle::caption, QFont::DemiBold), Theme::secondaryLabel());
    title->setObjectName(QStringLiteral("sidebarHeader"));
    header->addWidget(title);
    column->addLayout(header);

    auto* rows = new QWidget;
    m_rows = layout::column(rows, 2, QMargins(12, 8, 12, 8));
    // The stretch has to stay last: rows are inserted at indexes from 0, ahead of it, so they
    // gather at the top.
    m_rows->addStretch(1);
    auto* scroll = layout::verticalScroll(rows, true);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    // The rows stand on the sidebar's own background.
    scroll->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    using Model = SettingsViewModel;
    const auto refresh = [this] { showCategories(m_model->sidebarCategories()); };
    connect(&model, &Model::includeOnboardingCategoryChanged, this, refresh);
    refresh();
    binding::bind(&model, &Model::selectedCategory, &Model::selectedCategoryChanged, this,
                  [this](SettingsCategory) { markSelection(); });
}

SidebarItem* SettingsSidebar::item(SettingsCategory category) const
{
    for (SidebarItem* item : m_items) {
        if (item->category() == category)
            return item;
    }
    return nullptr;
}

void SettingsSidebar::showCategories(const QList<SettingsCategory>& categories)
{
    QList<SidebarItem*> rows;
    for (SettingsCategory category : categories) {
        SidebarItem* row = item(category);
        if (!row) {
            row = new SidebarItem(category);
            connect(row, &QAbstractButton::clicked, this, [this, category] { m_model->setSelectedCategory(category); });
        }
        rows << row;
    }
    for (SidebarItem* old : m_items) {
        if (!rows.contains(old))
            delete old;
    }
    // Kept rows leave the layout before any goes back, so each index matches its final place.
    // Removing a row from the layout does not delete it.
    for (SidebarItem* row : rows)
        m_rows->removeWidget(row);
    for (int i = 0; i < rows.size(); ++i)
        m_rows->insertWidget(i, rows.at(i));
    m_items = rows;
    markSelection();
    // The longest title shows whole: the sidebar grows by the few pixels it needs.
    int widest = 0;
    for (SidebarItem* row : rows)
        widest = std::max(widest, row->sizeHint().width());
    const QMargins margins = m_rows->contentsMargins();
    // With side margins of 12 each, a widest row of 190 gives 214, while one of 170 gives 194 and
    // the width stays at 200.
    setFixedWidth(std::max(width, widest + margins.left() + margins.right()));
}

void SettingsSidebar::markSelection()
{
    for (SidebarItem* row : m_items)
        row->setSelected(row->category() == m_model->selectedCategory());
}

} // namespace cardora
