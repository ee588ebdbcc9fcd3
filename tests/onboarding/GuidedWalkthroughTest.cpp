/*
 * Runs the guided walkthrough container through its two parts: which page shows, its wording, the
 * restart that comes with the capture page, and a hot key capture. Progress lives in two places.
 * The tour state changes at once, while the view model's copy of the capture flag follows later,
 * so the tests read the first directly and poll the second. The hot key tests build the container
 * over the rig's tour state, the one the coordinator marks.
 */
#include "StepFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"
#include "app/CoordinatorRig.h"

#include "base/LinuxTexts.h"
#include "controls/KeyboardShortcutDisplay.h"
#include "controls/SelectableNSTextView.h"
#include "onboarding/GuidedDeckConfigStep.h"
#include "onboarding/GuidedTextCaptureStep.h"
#include "onboarding/GuidedWalkthroughContainer.h"
#include "platform/x11/X11Accessibility.h"

#include <QApplication>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// Bindings that count how often the page reads or writes them.
struct CountingBindings {
    // The lambdas copy these pointers, so copies of a binding still count into the same two
    // integers.
    std::shared_ptr<int> reads = std::make_shared<int>(0);
    std::shared_ptr<int> writes = std::make_shared<int>(0);

    // Reading yields a fixed deck; writing drops the value and leaves just the count.
    Binding<std::optional<QString>> deck() const
    {
        return {[r = reads] { ++*r; return std::optional<QString>(QStringLiteral("Biology")); },
                [w = writes](const std::optional<QString>&) { ++*w; }};
    }
    // Reading yields an empty optional, so the container also meets a binding without a
    // configuration.
    Binding<std::optional<DeckConfiguration>> configuration() const
    {
        return {[r = reads] { ++*r; return std::optional<DeckConfiguration>(); },
                [w = writes](const std::optional<DeckConfiguration>&) { ++*w; }};
    }
};


} // namespace

// The tests build their own fixtures, so no walkthrough progress carries over from one to the
// next.
class GuidedWalkthroughTest : public QObject {
    Q_OBJECT
private slots:
    void showsThePartTheViewModelNames_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("page");
        QTest::newRow("text capture") << 0 << "guidedTextCaptureStep";
        QTest::newRow("deck configuration") << 1 << "guidedDeckConfigStep";
        // Parts outside 0 and 1 must give no page at all, on either side of the range, rather than
        // the nearest one.
        QTest::newRow("beyond the parts") << 2 << "";
        QTest::newRow("below the parts") << -1 << "";
    }
    void showsThePartTheViewModelNames()
    {
        QFETCH(int, part);
        QFETCH(QString, page);
        StepFixture f;
        CountingBindings bindings;
        // Set before the container exists, so the row checks the page it starts with and not a
        // later switch.
        f.viewModel->setCurrentWalkthroughPart(part);
        GuidedWalkthroughContainer container(*f.viewModel, bindings.deck(), bindings.configuration(), f.state);
        container.show();
        // Without a page currentPart() is null. That becomes an empty string, which is what the
        // two out-of-range rows expect.
        QCOMPARE(container.currentPart() ? container.currentPart()->objectName() : QString(), page);
        // The bindings are carried, never read or written.
        QCOMPARE(*bindings.reads, 0);
        QCOMPARE(*bindings.writes, 0);
    }

    void textCapturePageWordForWord()
    {
        StepFixture f;
        // Empty bindings will do, since the page is shown without reading or writing them.
        GuidedWalkthroughContainer container(*f.viewModel, {}, {}, f.state);
        container.show();
        auto* page = container.findChild<GuidedTextCaptureStep*>();
        QVERIFY(page);
        const QStringList shown = StepFixture::visibleTexts(page);
        for (const QString& text :
             {QStringLiteral("Learn to Capture Text"), texts::walkthroughCaptureSubtitle,
              QStringLiteral("Select the text below"),
              QStringLiteral("Click and drag to highlight any part of the sample text"),
              QStringLiteral("Press the keyboard shortcut"), QStringLiteral("to capture"),
              QStringLiteral("Use the overlay to create cards"),
              QStringLiteral("The overlay lets you generate and save flashcards with AI"),
              QStringLiteral("Sample Text - Select Me!")})
            QVERIFY2(shown.contains(text), qPrintable(text));
        // The shortcut is drawn as separate key caps, so their order is checked here and not among
        // the texts.
        auto* caps = page->findChild<KeyboardShortcutDisplay*>();
        QCOMPARE(caps->keys(), (QStringList{"Ctrl", "Alt", "A"}));
        QVERIFY(!caps->isPulsing());
        const QString sentence = page->practiceText()->text();
        QCOMPARE(sentence, QStringLiteral("The hippocampus transforms short-term memories into durable knowledge by "
                                          "replaying them while you sleep."));
        // The hot key test selects by character position in this sentence, so a change of wording
        // has to be carried over there.
        QCOMPARE(sentence.size(), 104);
        // The sentence can be selected but not edited.
        QVERIFY(page->practiceText()->isReadOnly());
        QCOMPARE(page->practiceText()->height(), 80);
    }

    void deckConfigPageWordForWord()
    {
        StepFixture f;
        // Chosen before the container is built, so the capture page and the restart it brings
        // never come up in this test.
        f.viewModel->setCurrentWalkthroughPart(1);
        GuidedWalkthroughContainer container(*f.viewModel, {}, {}, f.state);
        container.show();
        auto* page = container.findChild<GuidedDeckConfigStep*>();
        QVERIFY(page);
        const QStringList shown = StepFixture::visibleTexts(page);
        for (const QString& text :
             {QStringLiteral("Configure Your Deck"), QStringLiteral("Let's set up AI for your first deck"),
              QStringLiteral("We'll guide you through configuring your first deck's AI settings."),
              QStringLiteral("When you click Continue, the Settings window will open. Follow the guided popups to:"),
              QStringLiteral("•"), QStringLiteral("Select a deck to configure"), QStringLiteral("Add a custom AI prompt"),
              QStringLiteral("Create a sample flashcard"), QStringLiteral("Save your configuration")})
            QVERIFY2(shown.contains(text), qPrintable(text));
    }

    // Every showing of the text-capture part starts the walkthrough afresh,
    // which also ends a deck tour that was running.
    void showingTheCapturePartRestartsTheWalkthrough()
    {
        StepFixture f;
        // The state is first filled with what a restart must undo: a finished capture, a finished
        // save and a running deck tour. Without these the checks below would hold even if nothing
        // were reset.
        f.state.setHasCompletedTextCapture(true);
        f.state.setHasCompletedSave(true);
        f.state.startGuidedDeckConfig();
        f.viewModel->setIsInGuidedWalkthrough(false);
        // At this step canProceed() follows the text capture: true before the restart, false after
        // it.
        f.viewModel->setCurrentStepIndex(5);
        // The view model has the capture before the page comes, so its
        // clearing below is the restart's doing.
        QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->hasCompletedTextCapture(), waitLimitMs);
        QVERIFY(f.viewModel->canProceed());
        GuidedWalkthroughContainer container(*f.viewModel, {}, {}, f.state);
        container.show();
        QVERIFY(f.viewModel->isInGuidedWalkthrough());
        QCOMPARE(f.viewModel->currentWalkthroughPart(), 0);
        QVERIFY(f.state.isInGuidedWalkthrough());
        // These flags belong to the tour state and are cleared during show(), so they are read
        // without waiting.
        QVERIFY(!f.state.hasCompletedTextCapture());
        QVERIFY(!f.state.hasCompletedSave());
        QVERIFY(!f.state.isInGuidedDeckConfig());
        QVERIFY(!f.state.currentDeckConfigStep());
        // The view model receives its copy of the flag later, so it is polled. canProceed() is
        // read after that because it depends on the copy.
        QTRY_VERIFY_WITH_TIMEOUT(!f.viewModel->hasCompletedTextCapture(), waitLimitMs);
        QVERIFY(!f.viewModel->canProceed());

        // The hand-over: the second part leaves the tour state alone.
        f.state.setHasCompletedTextCapture(true);
        // Waits for the view model to catch up, so that no late update from the first part runs
        // into the change of part.
        QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->canProceed(), waitLimitMs);
        f.viewModel->setCurrentWalkthroughPart(1);
        // Gives the return to the first part a running deck tour to end.
        f.state.startGuidedDeckConfig();
        QVERIFY(container.findChild<GuidedDeckConfigStep*>());
        // The capture mark survives the change of part, which shows that the restart belongs to
        // the capture page and not to changing parts.
        QVERIFY(f.state.hasCompletedTextCapture());

        // Back to the first part: a new page, a new start.
        f.viewModel->setCurrentWalkthroughPart(0);
        // The new page restarts the walkthrough inside the setter call, so the state can be
        // checked on the next line.
        QVERIFY(!f.state.hasCompletedTextCapture());
        QVERIFY(!f.state.isInGuidedDeckConfig());
        QVERIFY(f.state.isInGuidedWalkthrough());
        QTRY_VERIFY_WITH_TIMEOUT(!f.viewModel->canProceed(), waitLimitMs);

        // The window hidden and shown again is not a new showing.
        f.state.setHasCompletedTextCapture(true);
        container.hide();
        container.show();
        // A restart tied to the window's show event would have cleared the mark set just above.
        QVERIFY(f.state.hasCompletedTextCapture());
    }

    // The practice sentence is a text field of our own window: the hot key
    // captures its selection, opens the card editor with it and marks the
    // walkthrough's capture, which lets the onboarding go on.
    void hotkeyOnThePracticeSentence()
    {
        CoordinatorRig rig;
        StepFixture f;
        // Built over the rig's tour state, because that is where the coordinator marks the
        // capture. The step fixture lends just its defaults store.
        OnboardingViewModel viewModel(*f.defaults, rig.onboarding, OnboardingViewModel::Services{});
        viewModel.setCurrentStepIndex(5);
        GuidedWalkthroughContainer container(viewModel, {}, {}, rig.onboarding);
        container.resize(700, 700);
        container.show();
        // An exposed window is not enough here: keyboard focus goes to a widget of the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&container, waitLimitMs));
        // The restart has already happened at this point, so it comes before the capture and
        // cannot wipe its mark.
        QVERIFY(rig.onboarding.isInGuidedWalkthrough());
        AppCoordinator& coordinator = rig.startConnected();

        SelectableNSTextView* practice = container.findChild<GuidedTextCaptureStep*>()->practiceText();
        practice->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), practice, waitLimitMs);
        // textCursor() returns a copy, so the selection reaches the field when setTextCursor()
        // hands it back.
        QTextCursor cursor = practice->textCursor();
        cursor.setPosition(4);
        // "The " takes positions 0 to 3. With the anchor at 4 and the cursor moved to 15, the 11
        // letters of "hippocampus" are selected.
        cursor.setPosition(15, QTextCursor::KeepAnchor);
        practice->setTextCursor(cursor);
        // Selecting alone changes nothing.
        QVERIFY(!rig.onboarding.hasCompletedTextCapture());
        QVERIFY(!rig.onboarding.currentPopupStep());

        // What the capture reads from our own focused widget.
        const FocusedSelection own = X11Accessibility::ownWidgetSelection();
        QCOMPARE(own.selectedText, std::optional<QString>(QStringLiteral("hippocampus")));
        // Joins the two halves of the test: the selection really read from the widget is what the
        // scripted accessibility hands to the coordinator.
        rig.accessibility.selection = own;
        // The frontmost app carries the rig's own process id, so the hot key is pressed as if in
        // our own window.
        rig.workspace.frontmost = FakeWorkspace::app(QStringLiteral("Cardora"), QStringLiteral("cardora"),
                                                     rig.ownProcessId);
        QVERIFY(rig.pressHotkey());
        // The overlay appears some time after the key press, so the card and the popup step are
        // read once it is visible.
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.isOverlayVisible(), waitLimitMs);
        QCOMPARE(rig.card()->originalHighlightedText, QStringLiteral("hippocampus"));
        QVERIFY(rig.onboarding.hasCompletedTextCapture());
        QCOMPARE(rig.onboarding.currentPopupStep(), std::optional<PopupStep>(PopupStep::captureExplanation));
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.hasCompletedTextCapture(), waitLimitMs);
        QVERIFY(viewModel.canProceed());
    }

    // A hot key press with an empty selection still opens the overlay and marks the capture, so a
    // user who selected nothing is not stuck. The handler is called directly and no widget is
    // focused, since the selection is scripted.
    void hotkeyWithNothingSelectedStillCounts()
    {
        CoordinatorRig rig;
        StepFixture f;
        OnboardingViewModel viewModel(*f.defaults, rig.onboarding, OnboardingViewModel::Services{});
        GuidedWalkthroughContainer container(viewModel, {}, {}, rig.onboarding);
        container.show();
        rig.startConnected();
        rig.accessibility.selection = FocusedSelection{};
        rig.coordinator->handleHotkeyPressed();
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->isOverlayVisible(), waitLimitMs);
        QVERIFY(rig.onboarding.hasCompletedTextCapture());
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.hasCompletedTextCapture(), waitLimitMs);
    }
};

CARDORA_TEST(GuidedWalkthroughTest)

#include "GuidedWalkthroughTest.moc"
