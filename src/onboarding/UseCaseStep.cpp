/*
 * Shows a survey one question at a time and keeps its cards in step with the view model. A change
 * of the question index leads to showQuestion, which replaces the section below the header.
 * Clicking a card goes through selectAnswer to a setter of the model, and the model's change
 * signals lead to markAnswers, which reads the answers again and updates the cards. The cards
 * therefore never select themselves, and the model stays the one source of the answers.
 */
#include "onboarding/UseCaseStep.h"

#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "controls/ViewBinding.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/SurveyChoiceCard.h"
#include "onboarding/SurveyQuestionSection.h"
#include "onboarding/UseCaseCard.h"

#include <QGridLayout>

namespace cardora {

// The order must match allCases<StudyTimeOption>(), because texts and answers are paired by index.
// Reordering one list alone would record a different answer from the one shown, and a text without
// a matching case would make at(i) fail.
QList<std::pair<QString, QString>> UseCaseStep::studyTimeCards()
{
    return {
        {QStringLiteral("< 15 min/day"), QStringLiteral("Quick check-ins or spaced reviews")},
        {QStringLiteral("15\u201330 min/day"), QStringLiteral("Consistent daily sessions")},
        {QStringLiteral("30\u201360 min/day"), QStringLiteral("Focused study blocks each day")},
        {QStringLiteral("1 hr+/day"), QStringLiteral("Deep study sessions or exam prep")},
    };
}

// Paired by index with allCases<ExperienceDuration>() in the same way, so both lists must change
// together.
QList<std::pair<QString, QString>> UseCaseStep::experienceCards()
{
    return {
        {QStringLiteral("Just getting started"), QStringLiteral("I\u2019m brand new to Anki")},
        {QStringLiteral("Under 6 months"), QStringLiteral("Still building momentum")},
        {QStringLiteral("1\u20132 years"), QStringLiteral("Comfortable with spaced repetition")},
        {QStringLiteral("3+ years"), QStringLiteral("Power user / long-term learner")},
    };
}

UseCaseStep::UseCaseStep(OnboardingViewModel& viewModel, QWidget* parent) : QWidget(parent), m_viewModel(&viewModel)
{
    setObjectName(QStringLiteral("useCaseStep"));
    auto* column = layout::column(this, 20, QMargins(0, 24, 0, 24));

    auto* header = layout::column(nullptr, 12);
    header->addWidget(new SymbolLabel(QStringLiteral("person.text.rectangle.fill"), 60,
                                      colorFromHex(QStringLiteral("1f2937"))),
                      0, Qt::AlignHCenter);
    auto* title = layout::wrappingText(QStringLiteral("We\u2019ll tailor Cardora to your studying style"),
                                       Theme::font(TextStyle::title2, QFont::Bold), Theme::label(), nullptr,
                                       Qt::AlignHCenter);
    title->setObjectName(QStringLiteral("surveyTitle"));
    title->setContentsMargins(16, 0, 16, 0);
    header->addWidget(title);
    auto* hint = layout::wrappingText(
        QStringLiteral("Answer each prompt, then tap continue to move to the next question."),
        Theme::font(TextStyle::body), Theme::secondaryLabel(), nullptr, Qt::AlignHCenter);
    hint->setContentsMargins(32, 0, 32, 0);
    header->addWidget(hint);
    column->addLayout(header);

    m_progress = layout::text({}, Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
    m_progress->setObjectName(QStringLiteral("surveyProgress"));
    column->addWidget(m_progress, 0, Qt::AlignHCenter);

    // An empty holder with its own layout keeps the section's place between the progress text and
    // the stretch, so a new section can be added without finding its position in the outer column.
    m_sectionHolder = layout::container();
    layout::column(m_sectionHolder, 0, QMargins(20, 0, 20, 0));
    column->addWidget(m_sectionHolder);
    column->addStretch(1);

    using Model = OnboardingViewModel;
    // Connected last, since showQuestion writes to the progress label and the section holder.
    binding::bind(m_viewModel, &Model::useCaseQuestionIndex, &Model::useCaseQuestionIndexChanged, this,
                  [this](int) { showQuestion(); });
    // One slot serves all three answers, as markAnswers reads whatever the question on screen
    // needs.
    connect(m_viewModel, &Model::selectedUseCaseChanged, this, &UseCaseStep::markAnswers);
    connect(m_viewModel, &Model::dailyStudyTimeChanged, this, &UseCaseStep::markAnswers);
    connect(m_viewModel, &Model::experienceDurationChanged, this, &UseCaseStep::markAnswers);
}

template <typename Answer>
void UseCaseStep::selectAnswer(Answer answer)
{
    // The setter is chosen at compile time from the answer's type. Any type other than the first
    // two reaches the last branch, so a fourth kind of answer needs a branch of its own.
    if constexpr (std::is_same_v<Answer, UseCase>)
        m_viewModel->setSelectedUseCase(answer);
    else if constexpr (std::is_same_v<Answer, StudyTimeOption>)
        m_viewModel->setDailyStudyTime(answer);
    else
        m_viewModel->setExperienceDuration(answer);
}

// The template's body is in a .cpp file, so these instantiations let other source files link
// against it. A new answer type needs its own line here.
template void UseCaseStep::selectAnswer<UseCase>(UseCase);
template void UseCaseStep::selectAnswer<StudyTimeOption>(StudyTimeOption);
template void UseCaseStep::selectAnswer<ExperienceDuration>(ExperienceDuration);

void UseCaseStep::showQuestion()
{
    // The index counts from 0 and the label from 1, so index 0 reads as question 1.
    const int question = m_viewModel->currentSurveyQuestion();
    m_progress->setText(QStringLiteral("Question %1 of %2").arg(question + 1).arg(OnboardingViewModel::surveyQuestionCount));
    // The same question keeps its existing cards. The m_section test lets it be rebuilt if the
    // section has been destroyed in the meantime.
    if (question == m_shownQuestion && m_section)
        return;
    m_shownQuestion = question;
    // Deleting the widget removes it from the holder's layout, destroys its cards and clears the
    // QPointer. Doing it at once means the old and new sections never share the layout.
    if (m_section)
        delete m_section.data();

    QPointer<UseCaseStep> self(this);
    // Makes a click handler for one answer, whose type selects the selectAnswer version:
    // pick(UseCase::programming) calls selectAnswer<UseCase>. The QPointer turns the handler into
    // a no-op once the step is gone.
    const auto pick = [self](auto answer) {
        return [self, answer] {
            if (self)
                self->selectAnswer(answer);
        };
    };
    QWidget* section = nullptr;
    if (question == 0) {
        // The first question has no second line.
        section = layout::container();
        auto* sectionColumn = layout::column(section, 16);
        auto* title = layout::wrappingText(QStringLiteral("What will you use Cardora for?"),
                                           Theme::font(TextStyle::headline), Theme::label());
        title->setObjectName(QStringLiteral("surveyQuestion"));
        sectionColumn->addWidget(title);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        const QList<UseCase>& cases = allCases<UseCase>();
        // Cards start unselected here and in the other branches; markAnswers sets the real state
        // at the end. With 2 columns, index 2 starts the second row.
        for (int i = 0; i < cases.size(); ++i)
            grid->addWidget(new UseCaseCard(cases[i], false, pick(cases[i])), i / gridColumns, i % gridColumns);
        for (int c = 0; c < gridColumns; ++c)
            grid->setColumnStretch(c, 1);
        sectionColumn->addLayout(grid);
    } else if (question == 1) {
        QList<QWidget*> cards;
        const auto texts = studyTimeCards();
        // The loop runs over the texts, so there must be at least as many study time options as
        // texts.
        for (int i = 0; i < texts.size(); ++i)
            cards << new SurveyChoiceCard(texts[i].first, texts[i].second, false,
                                          pick(allCases<StudyTimeOption>().at(i)));
        section = new SurveyQuestionSection(QStringLiteral("How much time do you spend in Anki each day?"),
                                            QStringLiteral("Pick the range that feels closest."), gridColumns, cards);
    } else {
        QList<QWidget*> cards;
        const auto texts = experienceCards();
        for (int i = 0; i < texts.size(); ++i)
            cards << new SurveyChoiceCard(texts[i].first, texts[i].second, false,
                                          pick(allCases<ExperienceDuration>().at(i)));
        section = new SurveyQuestionSection(QStringLiteral("How long have you been using Anki?"),
                                            QStringLiteral("We\u2019ll personalize tips based on your experience."),
                                            gridColumns, cards);
    }
    section->setProperty("surveyQuestion", question);
    // Both m_section and m_shownQuestion have to be set before markAnswers, which uses them to
    // find the cards and pick the answer to compare.
    m_section = section;
    m_sectionHolder->layout()->addWidget(section);
    // Restores the recorded answer when the user comes back to a question, because its cards were
    // built anew.
    markAnswers();
}

void UseCaseStep::markAnswers()
{
    if (!m_section)
        return;
    const auto useCase = m_viewModel->selectedUseCase();
    // The search is recursive and finds nothing when another question is shown, so this loop needs
    // no check of the question.
    for (UseCaseCard* card : m_section->findChildren<UseCaseCard*>())
        card->setSelected(useCase == card->useCase());
    // Children are listed in the order they joined their parent, which is the order of the grid,
    // so index i is also the answer's index. Raising a card would move it to the end of that list
    // and break the pairing.
    const QList<SurveyChoiceCard*> cards = m_section->findChildren<SurveyChoiceCard*>();
    for (int i = 0; i < cards.size(); ++i) {
        bool selected = false;
        // Compares by the question on screen, not the model's current index, so the cards are
        // always matched with their own kind of answer.
        if (m_shownQuestion == 1)
            selected = m_viewModel->dailyStudyTime() == allCases<StudyTimeOption>().value(i);
        else if (m_shownQuestion == 2)
            selected = m_viewModel->experienceDuration() == allCases<ExperienceDuration>().value(i);
        cards[i]->setSelected(selected);
    }
}

} // namespace cardora
