#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace cardora {

// Three segments "Form", "Order", "Choice" on a gray capsule; the selected
// one is a dark capsule with white bold text.
class GrammarTypeSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit GrammarTypeSwitcher(QWidget* parent = nullptr);

    QString selectedType() const { return m_selectedType; }
    void setSelectedType(const QString& type);
    QAbstractButton* segment(const QString& type) const;

    // Called after a segment was pressed, with its value.
    std::function<void(const QString&)> onTypeSelected;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_selectedType;
    QList<QAbstractButton*> m_segments;
};

} // namespace cardora
