/*
 * Joins the real settings window to the onboarding pages and follows a run through start, skip,
 * hand-over and the deck tour. HostFixture builds the pages first, passes them to the window
 * controller and then creates the view model on that controller. The tests switch the mode through
 * the controller, let queued work finish with settle(), and then read the page, the view model and
 * the stored defaults. The defaults are shared with FirstLaunchCheck, which shows whether the next
 * launch would start onboarding again.
 */
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "FakeAccessibility.h"
#include "onboarding/PlainPages.h"
#include "settings/SettingsFixture.h"

#include "app/AppSettingsPresenter.h"
#include "app/FirstLaunchCheck.h"
#include "app/OnboardingSettingsViews.h"
#include "app/SettingsPage.h"
#include "controls/Animations.h"
#include "onboarding/OnboardingContentView.h"
#include "onboarding/OnboardingFooter.h"
#include "onboarding/TourGuideOverlay.h"
#include "settings/SettingsNSPanel.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"
#include "settings/SettingsWindowController.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// The settings window with the onboarding pages as the app wires them.
struct HostFixture {
    // The order of the members matters. They are destroyed in reverse, so the controller, with the
    // view model it owns, goes before the accessibility fake, the presenter and the fixture whose
    // objects they were given.
    SettingsFixture f;
    FakeAccessibility accessibility;
    AppSettingsPresenter presenter;
    OnboardingSettingsViews onboarding{plainPages(), &presenter};
    std::unique_ptr<SettingsWindowController> controller;
    BundleInfo bundle{QStringLiteral("cardora"), QStringLiteral("2.0.0"), QStringLiteral("2.0.0"),
                      QStringLiteral("/usr/bin/cardora")};

    HostFixture()
    {
        SettingsEmbeddedViews views;
        // Must come before the controller is made, because the controller is handed the views in
        // its constructor.
        onboarding.addTo(views);
        controller = std::make_unique<SettingsWindowController>(
            f.service, f.preferences, f.onboarding, views, std::make_shared<AnkiConnectService>(unreachableAnkiUrl()),
            f.pasteboard, f.urlOpener);
        OnboardingViewModel::Services services;
        services.accessibility = &accessibility;
        // The view model gets the same version, build and path that the tests later pass to
        // FirstLaunchCheck, so a finished run counts as done for this installation.
        services.bundle = {bundle.version, bundle.build, bundle.path};
        onboarding.createViewModel(*controller, f.defaults, f.onboarding, services);
    }

    OnboardingContentView* page() const
    {
        // Searches the whole widget tree each time and gives null while no onboarding page exists,
        // so callers check it where that matters.
        return controller->view()->findChild<OnboardingContentView*>();
    }
};

void settle(QObject* context)
{
    bool done = false;
    // A queued call runs after the events already posted at the same priority, so done turns true
    // once that earlier work has been handled. Work posted later may still be waiting.
    QMetaObject::invokeMethod(context, [&done] { done = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(done, waitLimitMs);
}

} // namespace

class OnboardingSettingsViewsTest : public QObject {
    Q_OBJECT
private slots:
    // Without animations a page change does not have to be waited out before the page is read.
    void init() { Animations::setInstant(true); }
    // Waits until no deck load is running, so that none reaches into the next test.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(SettingsViewModel::runningDeckLoads(), 0, waitLimitMs); }

    void enteringOnboardingModeShowsTheWelcomePageOfANewRun()
    {
        HostFixture h;
        OnboardingViewModel& model = *h.onboarding.viewModel();
        // Leaves a step and a use case from an earlier run. With a fresh model the checks for step
        // 0 and no use case would hold without any reset.
        model.setCurrentStepIndex(int(OnboardingStep::account));
        model.setSelectedUseCase(UseCase::other);
        h.controller->showWindow(true);
        h.controller->enableOnboardingMode();
        settle(h.controller.get());
        OnboardingContentView* page = h.page();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), waitLimitMs);
        QCOMPARE(page->page()->objectName(), QStringLiteral("welcomeStep"));
        QCOMPARE(model.currentStepIndex(), 0);
        QVERIFY(!model.selectedUseCase());
        // The reset must reach the stored defaults too, not just the model in memory.
        QCOMPARE(h.f.defaults.integer(onboardingkeys::currentStep), 0);

        // A second opening starts over again, on the same page.
        model.nextStep();
        h.controller->enableOnboardingMode();
        settle(h.controller.get());
        // The same pointer as before: the page is reused for the new run, not built again.
        QCOMPARE(h.page(), page);
        QCOMPARE(model.currentStepIndex(), 0);
    }

    void skippingGivesWayToTheDeckList()
    {
        HostFixture h;
        h.controller->showWindow(true);
        h.controller->enableOnboardingMode();
        settle(h.controller.get());
        // Calls the footer's own action, so the path from the page to the window is tested as
        // well.
        h.page()->footer()->skipAction();
        QCOMPARE(h.controller->viewModel().selectedCategory(), SettingsCategory::deckConfiguration);
        QVERIFY(!h.controller->viewModel().includeOnboardingCategory());
        QVERIFY(!h.controller->viewModel().showOnboardingHints());
    }

    void theViewModelLivesAsLongAsTheWindow()
    {
        HostFixture h;
        // A QPointer turns null when its object is destroyed, so it can be read safely after the
        // controller is gone.
        QPointer<OnboardingViewModel> model = h.onboarding.viewModel();
        QVERIFY(model);
        QCOMPARE(model->parent(), h.controller.get());
        h.controller.reset();
        QVERIFY(model.isNull());
    }

    // The run walked forward to the hand-over counts as done at the next launch.
    void theHandOverSatisfiesTheFirstLaunchCheck()
    {
        HostFixture h;
        h.controller->showWindow(true);
        h.controller->enableOnboardingMode();
        settle(h.controller.get());
        OnboardingViewModel& model = *h.onboarding.viewModel();
        // Trust is passed as true in each of these checks, so the result depends on the stored
        // completion and path, not on the permission.
        QVERIFY(FirstLaunchCheck::read(h.f.defaults, true, h.bundle).shouldShowOnboarding());
        // Sets the last part of the run directly: with the walkthrough step and the text capture
        // done, continueAction() performs the hand-over.
        model.setCurrentStepIndex(int(OnboardingStep::guidedWalkthrough));
        model.setHasCompletedTextCapture(true);
        h.page()->footer()->continueAction();
        QVERIFY(!FirstLaunchCheck::read(h.f.defaults, true, h.bundle).shouldShowOnboarding());
        // Moved elsewhere, it is a new installation.
        BundleInfo moved = h.bundle;
        // Only the path differs from /usr/bin/cardora, while version and build stay the same, so
        // the path alone makes it new.
        moved.path = QStringLiteral("/opt/cardora/cardora");
        QVERIFY(FirstLaunchCheck::read(h.f.defaults, true, moved).shouldShowOnboarding());
        // The deck tour has begun over the deck list.
        QVERIFY(h.f.onboarding.isInGuidedDeckConfig());
    }

    void theHandOverNamesTheDeckListAsTheAppDoes()
    {
        // The two constants are declared apart and must stay equal, as the hand-over and the app
        // use them for the same page.
        QCOMPARE(SettingsPresenter::deckConfigurationPage, settingsPage::deckConfiguration);
        // Before the delegate finished launching there is nobody to ask.
        AppSettingsPresenter presenter;
        QVERIFY(!presenter.canPresentSettings());
        presenter.presentSettings(settingsPage::deckConfiguration, false); // does nothing, fails nothing
    }

    void theDeckListShowsTheTourBubble()
    {
        HostFixture h;
        h.controller->showWindow(false);
        h.controller->selectCategory(SettingsCategory::deckConfiguration);
        settle(h.controller.get());
        // The tour starts with the deck list already open, and the bubble is expected at once,
        // without another wait.
        h.f.onboarding.startGuidedDeckConfig();
        auto* guide = h.controller->view()->findChild<TourGuideOverlay*>();
        QVERIFY(guide);
        // Mouse events pass through the bubble, so it does not block the deck list beneath it.
        QVERIFY(guide->testAttribute(Qt::WA_TransparentForMouseEvents));
        // This step no longer belongs to the deck list's bubble. The check below waits, as the
        // widget may be deleted only in a later turn of the event loop.
        h.f.onboarding.setCurrentDeckConfigStep(DeckConfigStep::addPrompt);
        QTRY_VERIFY_WITH_TIMEOUT(!h.controller->view()->findChild<TourGuideOverlay*>(), waitLimitMs);
    }
};

CARDORA_TEST(OnboardingSettingsViewsTest)
#include "OnboardingSettingsViewsTest.moc"
