#pragma once

#include <QAbstractButton>

class QLabel;

namespace cardora {

// A card of the survey's second and third question: a label and a second
// line, dark when it is the recorded answer. A click runs onSelect.
class SurveyChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    SurveyChoiceCard(const QString& title, const QString& subtitle, bool isSelected, std::function<void()> onSelect,
                     QWidget* parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    QString title() const;
    QString subtitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    bool m_isSelected = false;
};

// The rounded background and outline of a survey card.
void paintSurveyCard(QWidget* card, bool isSelected);

} // namespace cardora
