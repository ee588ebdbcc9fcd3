#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace cardora {

class OnboardingViewModel;

// The survey: three questions shown one at a time, each a grid of cards.
// Picking a card records the answer; moving between the questions is the
// footer's business.
class UseCaseStep : public QWidget {
    Q_OBJECT
public:
    static constexpr int gridColumns = 2;

    explicit UseCaseStep(OnboardingViewModel& viewModel, QWidget* parent = nullptr);

    // The card texts of the second and third question: {title, second line}.
    static QList<std::pair<QString, QString>> studyTimeCards();
    static QList<std::pair<QString, QString>> experienceCards();

    // Records the answer of the question shown; it never clears one.
    template <typename Answer>
    void selectAnswer(Answer answer);

private:
    void showQuestion();
    void markAnswers();

    OnboardingViewModel* m_viewModel;
    QLabel* m_progress;
    QWidget* m_sectionHolder;
    QPointer<QWidget> m_section;
    int m_shownQuestion = -1;
};

} // namespace cardora
