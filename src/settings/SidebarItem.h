#pragma once

#include "settings/SettingsCategory.h"

#include <QAbstractButton>

namespace cardora {

// One row of the settings sidebar: the category's symbol and title on a
// rounded fill that marks the selected row and the row under the pointer.
// The whole row, the empty part right of the title too, takes clicks.
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarItem(SettingsCategory category, QWidget* parent = nullptr);

    SettingsCategory category() const { return m_category; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    // The fill behind the row as it is drawn now (transparent when none).
    QColor backgroundColor() const;
    // The colour of the symbol and the title.
    QColor foregroundColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsCategory m_category;
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace cardora
