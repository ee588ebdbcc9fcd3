#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

#include <functional>

class QFrame;
class QLabel;

namespace cardora {

// The card-type chooser: a compact button with the current type and a
// chevron; a click opens a pop-up listing the types the deck offers, the
// current one marked. Choosing a row reports it and closes the pop-up.
class CardTypePicker : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardTypePicker(QWidget* parent = nullptr);

    void setSelectedCardType(const QString& type);
    QString selectedCardType() const { return m_selected; }
    // The types to list, asked afresh each time the pop-up opens.
    std::function<QStringList()> offeredTypes;
    // A row was chosen (also the current type).
    std::function<void(const QString&)> onChosen;

    void showPopover();
    QFrame* popover() const { return m_popover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_selected;
    QLabel* m_label;
    QPointer<QFrame> m_popover;
};

} // namespace cardora
