#pragma once

#include <QAbstractButton>

class QLabel;

namespace cardora {

class SymbolLabel;

// The part of a deck row that chooses the deck: the deck's name, a flexible
// space and, on the selected row, a check mark. The whole rectangle takes
// clicks; the row behind it draws the selection fill.
class DeckRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DeckRowButton(const QString& name, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_name;
    SymbolLabel* m_checkmark;
    bool m_selected = false;
};

} // namespace cardora
