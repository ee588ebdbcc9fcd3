// The onboarding pages and the footer's states, each as the settings
// window hosts it, and the tour bubble over a deck list.
#include "controls/Layout.h"
#include "controls/Theme.h"
#include "onboarding/CompletionStep.h"
#include "onboarding/GuidedWalkthroughContainer.h"
#include "onboarding/OnboardingContentView.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/TourGuideOverlay.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace cardora;

namespace {

// Brings a widget to the state a user would see before it is grabbed: styled, laid out, with its
// queued events handled. It makes a fixed number of passes and does not wait for timers or
// replies, so slow work may still be under way when it returns.
void settle(QWidget* widget)
{
    // Polishing applies style and font first, because the layout below takes its size hints from
    // them.
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    // Handling one event can post another, such as a layout request from a nested widget, so a
    // single pass could leave the page half arranged.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Returns 0 on success and 1 on failure, so that callers can add the results up to a count of
// failed pictures.
int save(QWidget* widget, const QString& folder, const QString& name)
{
    settle(widget);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    // The .png suffix picks the format. The save fails if the folder does not exist, as Qt does
    // not create it here.
    if (!widget->grab().save(file)) {
        QTextStream(stderr) << "could not write " << file << '\n';
        return 1;
    }
    QTextStream(stdout) << file << '\n';
    return 0;
}

// The onboarding page in the settings window's onboarding size, after
// setting the view model up.
int shootPage(const QString& folder, const QString& name, OnboardingViewModel& model, OnboardingState& state,
              const std::function<void(OnboardingViewModel&)>& setup)
{
    // One model serves the whole run, so it is reset before the page is built. The setups rely on
    // this and set just what their own picture needs.
    model.reset();
    model.setIsNavigatingBackward(false);
    // The pages that need the app's services are shot on their own; the
    // footer shots show them empty.
    OnboardingStepFactories factories;
    // The three steps share one factory that ignores the model and returns a blank widget.
    factories.accessibility = factories.ankiConnect = factories.account = [](OnboardingViewModel&) {
        return new QWidget;
    };
    factories.guidedWalkthrough = [&state](OnboardingViewModel& m, Binding<std::optional<QString>> deck,
                                           Binding<std::optional<DeckConfiguration>> configuration) -> QWidget* {
        return new GuidedWalkthroughContainer(m, std::move(deck), std::move(configuration), state);
    };
    // The page is local and goes away on return, before the next shot resets the model it is bound
    // to.
    OnboardingContentView page(model, factories, nullptr, {});
    page.resize(884, 784); // the 900 × 800 window less its margins
    page.show();
    settle(&page);
    // Setup comes after the page is shown, so its changes reach a live page as they would in the
    // app. save then settles once more.
    setup(model);
    return save(&page, folder, name);
}

} // namespace

int onboardingScreens(const QString& folder)
{
    // Declared first and so destroyed last: the settings file lives here, apart from the user's
    // own, until the model and defaults are gone.
    QTemporaryDir data;
    UserDefaults defaults(data.filePath(QStringLiteral("defaults.ini")));
    OnboardingState state;
    OnboardingViewModel model(defaults, state, {});
    int failures = 0;
    // A failed picture adds 1 and the run goes on with the next.
    const auto shoot = [&](const QString& name, const std::function<void(OnboardingViewModel&)>& setup) {
        failures += shootPage(folder, name, model, state, setup);
    };
    using Step = OnboardingStep;
    // The step is copied into the inner function, which is still called after at has returned.
    const auto at = [](Step step) { return [step](OnboardingViewModel& m) { m.setCurrentStepIndex(int(step)); }; };

    shoot(QStringLiteral("onboarding-welcome"), at(Step::welcome));
    shoot(QStringLiteral("onboarding-survey-q1-unanswered"), at(Step::useCase));
    shoot(QStringLiteral("onboarding-survey-q1-answered"), [](OnboardingViewModel& m) {
        m.setCurrentStepIndex(int(Step::useCase));
        m.setSelectedUseCase(UseCase::languageLearning);
    });
    shoot(QStringLiteral("onboarding-survey-q2-unanswered"), [](OnboardingViewModel& m) {
        m.setCurrentStepIndex(int(Step::useCase));
        m.setSelectedUseCase(UseCase::languageLearning);
        // Questions count from 0, so index 1 is the second question.
        m.setUseCaseQuestionIndex(1);
    });
    shoot(QStringLiteral("onboarding-survey-q2-answered"), [](OnboardingViewModel& m) {
        m.setCurrentStepIndex(int(Step::useCase));
        m.setUseCaseQuestionIndex(1);
        m.setDailyStudyTime(StudyTimeOption::fifteenToThirty);
    });
    shoot(QStringLiteral("onboarding-survey-q3-unanswered"), [](OnboardingViewModel& m) {
        m.setCurrentStepIndex(int(Step::useCase));
        m.setUseCaseQuestionIndex(2);
    });
    shoot(QStringLiteral("onboarding-survey-q3-answered"), [](OnboardingViewModel& m) {
        m.setCurrentStepIndex(int(Step::useCase));
        m.setUseCaseQuestionIndex(2);
        m.setExperienceDuration(ExperienceDuration::oneToTwoYears);
    });
    // The footer on the steps whose pages come from the app.
    shoot(QStringLiteral("onboarding-footer-middle-step"), at(Step::accessibility));
    shoot(QStringLiteral("onboarding-footer-walkthrough-waiting"), at(Step::guidedWalkthrough));
    shoot(QStringLiteral("onboarding-footer-walkthrough-ready"), [](OnboardingViewModel& m) {
        m.setCurrentStepIndex(int(Step::guidedWalkthrough));
        m.setHasCompletedTextCapture(true);
    });
    shoot(QStringLiteral("onboarding-footer-walkthrough-part2"), [](OnboardingViewModel& m) {
        m.setCurrentStepIndex(int(Step::guidedWalkthrough));
        m.setHasCompletedTextCapture(true);
        // Parts count from 0 too: 1 is the second part.
        m.setCurrentWalkthroughPart(1);
    });
    shoot(QStringLiteral("onboarding-completion"), at(Step::complete));

    // The tour's first bubble over a deck list.
    QWidget list;
    list.setAutoFillBackground(true);
    QPalette colours = list.palette();
    colours.setColor(QPalette::Window, Theme::controlBackground());
    list.setPalette(colours);
    list.resize(700, 420);
    // The rows start 180 pixels down, and the stretch after them keeps them together instead of
    // spreading them over the height.
    auto* rows = layout::column(&list, 12, QMargins(24, 180, 24, 24));
    for (const char* deck : {"Default", "Spanish", "Spanish::Verbs"})
        rows->addWidget(layout::text(QString::fromLatin1(deck), Theme::font(TextStyle::body), Theme::label()));
    rows->addStretch(1);
    // The overlay is not in the column layout, so it gets the list's full rectangle by hand. It is
    // created before list.show() and appears along with the list.
    auto* overlay = new TourGuideOverlay(DeckConfigStep::selectDeck, {}, false, [] {}, &list);
    overlay->setGeometry(list.rect());
    list.show();
    failures += save(&list, folder, QStringLiteral("tour-select-deck"));
    return failures;
}
