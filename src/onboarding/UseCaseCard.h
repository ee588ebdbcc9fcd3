#pragma once

#include "onboarding/SurveyAnswers.h"

#include <QAbstractButton>

#include <functional>

class QLabel;

namespace cardora {

class SymbolLabel;

// A card of the survey's first question: the use case's symbol, its label
// and second line, and a check mark when it is the recorded answer.
class UseCaseCard : public QAbstractButton {
    Q_OBJECT
public:
    UseCaseCard(UseCase useCase, bool isSelected, std::function<void()> onSelect, QWidget* parent = nullptr);

    // The card's texts and symbol for a use case.
    static QString titleOf(UseCase useCase);
    static QString subtitleOf(UseCase useCase);
    static QString symbolOf(UseCase useCase);

    UseCase useCase() const { return m_useCase; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    QString subtitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UseCase m_useCase;
    SymbolLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle;
    SymbolLabel* m_check;
    bool m_isSelected = false;
};

} // namespace cardora
