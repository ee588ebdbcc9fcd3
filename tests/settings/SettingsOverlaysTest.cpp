/*
 * Checks the settings hints and the guided deck tour at two levels. Static functions for centres,
 * rectangles and placement are compared with fixed numbers, mostly row by row from data tables and
 * without showing a widget. The other tests show a view, drive the model and the onboarding state,
 * and then look at which overlay the view holds. Reveals and step changes arrive later through the
 * event loop, so those tests first check the state before the change and then poll up to a shared
 * time limit.
 */
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "SettingsFixture.h"

#include "controls/Animations.h"
#include "settings/AutoIncludeTourOverlay.h"
#include "settings/DeckConfigTourOverlay.h"
#include "settings/FullWindowTourOverlay.h"
#include "settings/LanguageSelectionTourOverlay.h"
#include "settings/SampleCardsTourOverlay.h"
#include "settings/SaveConfigTourOverlay.h"
#include "settings/SettingsHintsOverlay.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace cardora;

namespace {

using Spec = DeckConfigTourOverlay::Spec;

// Maps a step to the static spec of its overlay class, so the geometry tests can run without
// building an overlay.
Spec specOf(DeckConfigStep step)
{
    // There is no default case, so a compiler can warn when a new step is not listed. saveConfig
    // and selectDeck both leave the switch and share the final return; no table here passes
    // selectDeck.
    switch (step) {
    case DeckConfigStep::addPrompt: return FullWindowTourOverlay::tourSpec();
    case DeckConfigStep::selectLanguage: return LanguageSelectionTourOverlay::tourSpec();
    case DeckConfigStep::explainAutoInclude: return AutoIncludeTourOverlay::tourSpec();
    case DeckConfigStep::createSampleCard: return SampleCardsTourOverlay::tourSpec();
    case DeckConfigStep::saveConfig:
    case DeckConfigStep::selectDeck: break;
    }
    return SaveConfigTourOverlay::tourSpec();
}

// An editor whose one button counts its clicks, standing where the tour's
// targets are.
struct ClickCountingEditor {
    // Compared with exactly 1 after one click, so a lost click and a doubled one both fail.
    int clicks = 0;
    // The returned views hold a pointer to this object, as does the click connection. The object
    // must therefore stay at its address and outlive every view built from them; the test declares
    // it before its view, so it is destroyed after it.
    SettingsEmbeddedViews views()
    {
        SettingsEmbeddedViews views = test::plainEmbeddedViews();
        views.makeDeckEditor = [this](const DeckEditorRequest&) {
            auto* editor = new QWidget;
            auto* button = new QPushButton(QStringLiteral("Save Configuration"), editor);
            // The name is how the test finds the button again with findChild once the view has
            // taken in the editor.
            button->setObjectName(QStringLiteral("editorSave"));
            // Placed by hand because the editor has no layout. The test maps the button's centre
            // into the view instead of relying on these numbers.
            button->setGeometry(400, 420, 180, 40);
            QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
            return editor;
        };
        return views;
    }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, if there is one. As Q_OBJECT stands in a .cpp file, the .moc include at the end is needed
// for the class to link.
class SettingsOverlaysTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    void hintCentres_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QPointF>>("centres");
        // Even rows stand in the left column and odd rows in the right, each row 48 lower than the
        // one before: 82, 130, 178 and so on.
        QTest::newRow("900 wide") << 900.0
                                  << QList<QPointF>{{332, 82},  {584, 130}, {332, 178}, {584, 226},
                                                    {332, 274}, {584, 322}, {332, 370}, {584, 418}};
        // Callouts are 240 wide, so one centred at 584 ends at 704 and leaves 12 to the edge of a
        // 716 window. That makes 716 the narrowest width at which the right column keeps its place
        // with this gap.
        QTest::newRow("716 wide: the right column still fits") << 716.0
                                                                << QList<QPointF>{{332, 82}, {584, 130}};
        // At 700 the same gap of 12 puts the right edge at 688 and the centre at 688 - 120 = 568.
        // The left column stays at 332.
        QTest::newRow("700 wide: the right column moves left") << 700.0 << QList<QPointF>{{332, 82}, {568, 130}};
    }
    void hintCentres()
    {
        QFETCH(double, width);
        QFETCH(QList<QPointF>, centres);
        const auto configuration = SettingsHintsOverlay::standardHints({});
        QCOMPARE(configuration.hints.size(), 8);
        // Runs over the expected centres, not the hints, so the narrow rows check just one callout
        // of each column.
        for (int row = 0; row < centres.size(); ++row) {
            QCOMPARE(configuration.hints.at(row).rowIndex, row);
            QCOMPARE(SettingsHintsOverlay::calloutCenter(configuration, row, QSizeF(width, 800)), centres.at(row));
        }
        // The button is centred across the width and 60 above the bottom: 800 - 60 = 740.
        QCOMPARE(SettingsHintsOverlay::gotItCenter(QSizeF(width, 800)), QPointF(width / 2, 740));
    }

    void hintTextsFollowTheSidebar()
    {
        const auto configuration = SettingsHintsOverlay::standardHints({});
        // The first category is skipped because it has no hint; hint i then belongs to category i
        // + 1 of the full list.
        const QList<SettingsCategory> categories = allSettingsCategories().mid(1);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(configuration.hints.at(i).title, settingsCategoryTitle(categories.at(i)));
            QVERIFY(!configuration.hints.at(i).message.isEmpty());
        }
        QCOMPARE(configuration.hints.at(0).message, QStringLiteral("Customize AI prompts and sample cards per deck."));
        QCOMPARE(configuration.hints.at(3).icon, QStringLiteral("brain.head.profile"));
        QCOMPARE(configuration.hints.at(6).message,
                 QStringLiteral("Verify AnkiConnect, run diagnostics, or reinstall the add-on."));
        // Rebuilt: the same texts under new identities.
        QVERIFY(SettingsHintsOverlay::standardHints({}).hints.at(0).id != configuration.hints.at(0).id);
    }

    void onlyGotItDismissesTheHints()
    {
        test::SettingsFixture f;
        f.view.resize(900, 800);
        f.view.show();
        // Switched on first so that the check after finishOnboarding proves that finishing turns
        // it off again.
        f.model.setIncludeOnboardingCategory(true);
        f.model.finishOnboarding();
        QVERIFY(!f.model.includeOnboardingCategory());
        QCOMPARE(f.model.selectedCategory(), SettingsCategory::deckConfiguration);
        SettingsHintsOverlay* hints = f.view.hintsOverlay();
        QVERIFY(hints && hints->isVisible());
        QCOMPARE(hints->geometry(), f.view.rect());
        const QList<QWidget*> callouts = hints->callouts();
        QCOMPARE(callouts.size(), 8);
        // Converted to QRectF because QRect's own centre is rounded to whole pixels and could miss
        // the exact value.
        QCOMPARE(QRectF(callouts.at(1)->geometry()).center(), QPointF(584, 130));
        QCOMPARE(callouts.at(1)->width(), 240);
        // Whole pixels: an odd-sized button stands half a pixel off.
        const QPointF gotIt = QRectF(hints->gotItButton()->geometry()).center() - QPointF(450, 740);
        QVERIFY(qAbs(gotIt.x()) <= 0.5 && qAbs(gotIt.y()) <= 0.5);

        QTest::mouseClick(callouts.at(0), Qt::LeftButton);
        // A bare spot of the overlay: the left column starts at 332 - 120 = 212, so x = 100 lies
        // beside the callouts.
        QTest::mouseClick(hints, Qt::LeftButton, {}, QPoint(100, 700));
        QVERIFY(f.model.showOnboardingHints());
        QVERIFY(f.view.hintsOverlay());
        QTest::mouseClick(hints->gotItButton(), Qt::LeftButton);
        QVERIFY(!f.model.showOnboardingHints());
        // The view has let go of its overlay by now, so the local pointer is not used after the
        // click.
        QVERIFY(!f.view.hintsOverlay());
    }

    void tourGeometry()
    {
        // The hole is the target grown by 16 on every side: left 100 - 16 = 84, width 300 + 32 =
        // 332.
        QCOMPARE(DeckConfigTourOverlay::holeRect(QRectF(100, 200, 300, 50)), QRectF(84, 184, 332, 82));
        QCOMPARE(DeckConfigTourOverlay::holeRadius, 18.0);
        QCOMPARE(DeckConfigTourOverlay::cardWidth(900), 700.0);
        // A 760 window gives 760 - 80 = 680, which is 40 free on each side. At 900 the same sum
        // would give 820, but the card stops at 700.
        QCOMPARE(DeckConfigTourOverlay::cardWidth(760), 680.0);
    }

    void tourCardCentres_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("withTarget");
        QTest::addColumn<double>("withoutTarget");
        // Target: (150, 300) 400 x 100, so minY 300 and maxY 400; window 900 x 800.
        QTest::newRow("prompt") << int(DeckConfigStep::addPrompt) << 580.0 << 530.0;
        // This card and the ones below it stand above their target, measured from its top at 300:
        // 200 higher gives 100, 220 higher gives 80. The prompt card stands below instead, 180
        // under the target's bottom: 400 + 180 = 580.
        QTest::newRow("language") << int(DeckConfigStep::selectLanguage) << 100.0 << 250.0;
        QTest::newRow("auto-include") << int(DeckConfigStep::explainAutoInclude) << 100.0 << 200.0;
        QTest::newRow("sample cards") << int(DeckConfigStep::createSampleCard) << 80.0 << 300.0;
        QTest::newRow("save") << int(DeckConfigStep::saveConfig) << 80.0 << 480.0;
    }
    void tourCardCentres()
    {
        QFETCH(int, step);
        QFETCH(double, withTarget);
        QFETCH(double, withoutTarget);
        const Spec spec = specOf(DeckConfigStep(step));
        const QSizeF window(900, 800);
        const QRectF target(150, 300, 400, 100);
        // The centre's x is that of the window, 450, although the target's own centre is at 350;
        // only the arrow follows the target sideways.
        QCOMPARE(DeckConfigTourOverlay::popupCentre(spec, target, window), QPointF(450, withTarget));
        QCOMPARE(DeckConfigTourOverlay::popupCentre(spec, std::nullopt, window), QPointF(450, withoutTarget));

        // Without a target the card alone is centred there, and no arrow.
        const QRectF alone = DeckConfigTourOverlay::cardRect(spec, std::nullopt, window, 200);
        // Left is (900 - 700) / 2 = 100, and top is the centre less half the height of 200; for
        // the prompt that is 530 - 100 = 430.
        QCOMPARE(alone, QRectF(100, withoutTarget - 100, 700, 200));
        QVERIFY(!DeckConfigTourOverlay::arrowRect(spec, std::nullopt, window, 200));

        // With one, card and arrow together are centred, the arrow touching
        // the card and its tip on the target's centre line (in a window with
        // room for the card on the step's side of the target).
        const QSizeF tall(900, 1100);
        // Moved down by 200 to make room above. At the first position a card of 200 with its arrow
        // of 12, centred at 80, would start at 80 - 106 = -26 and be moved by the placement rules;
        // now it is centred at 280 and starts at 174.
        const QRectF lower = target.translated(0, 200);
        const QRectF card = DeckConfigTourOverlay::cardRect(spec, lower, tall, 200);
        const QRectF arrow = *DeckConfigTourOverlay::arrowRect(spec, lower, tall, 200);
        // The union spans card and arrow together, so its middle is the middle of the pair. The
        // card alone is off by half the arrow's height, 6, up or down depending on the side.
        QCOMPARE(card.united(QRectF(card.left(), arrow.top(), card.width(), arrow.height())).center().y(),
                 withTarget + 200);
        QCOMPARE(DeckConfigTourOverlay::placement(spec, lower, tall, 200).arrowPointsUp, spec.cardBelowTarget);
        QCOMPARE(arrow.center().x(), target.center().x());
        QCOMPARE(arrow.size(), QSizeF(24, 12));
        if (spec.cardBelowTarget)
            QCOMPARE(arrow.bottom(), card.top());
        else
            QCOMPARE(arrow.top(), card.bottom());
    }

    // A card that would leave the window (its target near an edge after
    // the editor scrolled) goes to the target's other side; where neither
    // side has room at its step's distance, right beside the target; where
    // not even that fits, inside the window without an arrow.
    void aTourCardNeverLeavesTheWindow_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<double>("windowHeight");
        QTest::addColumn<QString>("expected"); // "below", "above" or "inside"
        // The sample-card section lit near the top: the card goes below it.
        QTest::newRow("above the window") << int(DeckConfigStep::createSampleCard) << QRectF(150, 60, 600, 120) << 800.0
                                          << "below";
        // The prompt section near the bottom: the card goes above it.
        QTest::newRow("below the window") << int(DeckConfigStep::addPrompt) << QRectF(150, 560, 600, 120) << 800.0
                                          << "above";
        QTest::newRow("beside the target") << int(DeckConfigStep::createSampleCard) << QRectF(150, 120, 600, 100)
                                           << 480.0 << "below";
        // The target fills 100 to 400 of 500, leaving 100 above and 100 below, too little for a
        // card of 230. The row before leaves 480 - 220 = 260 below, enough for card and arrow
        // (242) when they stand close.
        QTest::newRow("no room either side") << int(DeckConfigStep::createSampleCard) << QRectF(150, 100, 600, 300)
                                             << 500.0 << "inside";
    }
    void aTourCardNeverLeavesTheWindow()
    {
        QFETCH(int, step);
        QFETCH(QRectF, target);
        QFETCH(double, windowHeight);
        QFETCH(QString, expected);
        const QSizeF window(900, windowHeight);
        // The card height is fixed at 230, so the results do not depend on fonts or text. For the
        // first row the usual centre would be 60 - 220 = -160, and for the second 680 + 180 = 860
        // in a window of 800, so both must change sides.
        const auto placed = DeckConfigTourOverlay::placement(specOf(DeckConfigStep(step)), target, window, 230);
        // The margin holds in every row, including the one where the card has to cover the target.
        QVERIFY(placed.card.top() >= DeckConfigTourOverlay::windowMargin);
        QVERIFY(placed.card.bottom() <= window.height() - DeckConfigTourOverlay::windowMargin);
        if (expected == "inside") {
            QVERIFY(!placed.arrow);
            return;
        }
        QVERIFY(placed.arrow);
        QCOMPARE(placed.arrowPointsUp, expected == "below");
        if (expected == "below") {
            QVERIFY(placed.card.top() > target.bottom());
            QCOMPARE(placed.arrow->bottom(), placed.card.top());
        } else {
            QVERIFY(placed.card.bottom() < target.top());
            QCOMPARE(placed.arrow->top(), placed.card.bottom());
        }
        QCOMPARE(placed.arrow->center().x(), target.center().x());
    }

    void tourTexts()
    {
        const Spec prompt = FullWindowTourOverlay::tourSpec();
        QCOMPARE(prompt.title, QStringLiteral("Add Custom Prompt"));
        QCOMPARE(prompt.componentId, QStringLiteral("prompt-section-global"));
        QCOMPARE(prompt.instruction, QStringLiteral("Click 'Got it' when you're done typing your prompt."));
        const Spec save = SaveConfigTourOverlay::tourSpec();
        QCOMPARE(save.title, QStringLiteral("All Set!"));
        QCOMPARE(save.componentId, QStringLiteral("save-button-global"));
        QVERIFY(!save.hasButton);
        QCOMPARE(LanguageSelectionTourOverlay::tourSpec().componentId, QStringLiteral("language-section-global"));
        QCOMPARE(AutoIncludeTourOverlay::tourSpec().componentId, QStringLiteral("auto-include-section-global"));
        QCOMPARE(SampleCardsTourOverlay::tourSpec().componentId, QStringLiteral("sample-cards-section-global"));
    }

    // Present only while the tour runs with the editor open and the picker
    // closed; "Got it" changes the step on the next turn, not at once.
    void tourOverlayFollowsTheSteps()
    {
        test::SettingsFixture f;
        f.view.resize(900, 800);
        f.view.show();
        f.onboarding.startGuidedDeckConfig();
        // The tour is running, but no editor is open yet, so there is nothing to explain.
        QVERIFY(!f.view.tourOverlay());
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        QCOMPARE(f.onboarding.currentDeckConfigStep(), DeckConfigStep::addPrompt);
        DeckConfigTourOverlay* overlay = f.view.tourOverlay();
        QVERIFY(qobject_cast<FullWindowTourOverlay*>(overlay));
        // The overlay exists before its card is revealed, so the hidden state must be checked
        // before the event loop gets a turn.
        QVERIFY(!overlay->showPopup());
        QTRY_VERIFY_WITH_TIMEOUT(overlay->showPopup(), test::waitLimitMs);
        QVERIFY(overlay->card()->isVisible());

        QTest::mouseClick(overlay->nextButton(), Qt::LeftButton);
        // Two clicks before the event loop runs must count as one step. If both counted, the tour
        // would run past selectLanguage.
        QTest::mouseClick(overlay->nextButton(), Qt::LeftButton);
        QCOMPARE(f.onboarding.currentDeckConfigStep(), DeckConfigStep::addPrompt);
        QTRY_COMPARE_WITH_TIMEOUT(f.onboarding.currentDeckConfigStep(), DeckConfigStep::selectLanguage, test::waitLimitMs);
        QVERIFY(qobject_cast<LanguageSelectionTourOverlay*>(f.view.tourOverlay()));

        // The picker hides it; closing the picker brings it back, revealed anew.
        f.model.openCardPicker(f.model.configurationForEditor(QStringLiteral("Math")), QStringLiteral("Math"));
        // The overlay is fetched from the view again after each change, as a pointer kept from
        // before may no longer be the current one.
        QVERIFY(!f.view.tourOverlay());
        f.model.closeCardPicker();
        QVERIFY(qobject_cast<LanguageSelectionTourOverlay*>(f.view.tourOverlay()));
        QVERIFY(!f.view.tourOverlay()->showPopup());
        QTRY_VERIFY_WITH_TIMEOUT(f.view.tourOverlay()->showPopup(), test::waitLimitMs);

        // Closing the editor keeps the step; the next editor shows it again.
        f.model.closeDeckEditor();
        QVERIFY(!f.view.tourOverlay());
        QCOMPARE(f.onboarding.currentDeckConfigStep(), DeckConfigStep::selectLanguage);
        f.model.selectDeckForConfiguration(QStringLiteral("Other"));
        QVERIFY(qobject_cast<LanguageSelectionTourOverlay*>(f.view.tourOverlay()));

        f.onboarding.setCurrentDeckConfigStep(DeckConfigStep::saveConfig);
        QVERIFY(qobject_cast<SaveConfigTourOverlay*>(f.view.tourOverlay()));
        // The last step has no button of its own; saving the configuration is what ends the tour.
        QVERIFY(!f.view.tourOverlay()->nextButton());
        f.model.saveDeckConfiguration(f.model.configurationForEditor(QStringLiteral("Other")), QStringLiteral("Other"));
        QVERIFY(!f.onboarding.isInGuidedDeckConfig());
        QVERIFY(!f.view.tourOverlay());
    }

    // Animated, the card grows into the place the geometry gives it.
    void revealEndsInPlace()
    {
        // With instant animations the card would not pass through intermediate sizes, and the wait
        // for its final geometry would prove nothing.
        Animations::setInstant(false);
        test::SettingsFixture f;
        f.view.resize(900, 800);
        f.view.show();
        f.onboarding.startGuidedDeckConfig();
        f.onboarding.setComponentFrames({{QStringLiteral("language-section-global"), QRectF(150, 400, 600, 80)}});
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        f.onboarding.setCurrentDeckConfigStep(DeckConfigStep::selectLanguage);
        DeckConfigTourOverlay* overlay = f.view.tourOverlay();
        QWidget* card = overlay->card();
        // The polling macro evaluates this again on each try, so it uses the card's height at that
        // moment. Rounded to whole pixels, as widget geometry is.
        const auto finalRect = [&] {
            return DeckConfigTourOverlay::cardRect(overlay->spec(), overlay->target(), QSizeF(900, 800), card->height())
                .toRect();
        };
        QVERIFY(!card->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), test::waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(card->geometry(), finalRect(), test::waitLimitMs);
        // The target's centre is 150 + 600 / 2 = 450. The arrow is 24 wide, an even number, so it
        // can be centred there exactly.
        QCOMPARE(QRectF(overlay->arrow()->geometry()).center().x(), 450.0);
    }

    // The dim layer passes clicks to the editor below, the card takes its own.
    void clicksGoThroughTheDimLayer()
    {
        test::SettingsFixture f;
        ClickCountingEditor editor;
        // A second view on the fixture's model, needed to supply the counting editor; the
        // fixture's onboarding state still drives its tour.
        SettingsView view(f.model, editor.views(), {});
        view.resize(900, 800);
        view.show();
        f.onboarding.startGuidedDeckConfig();
        f.onboarding.setComponentFrames({{QStringLiteral("save-button-global"), QRectF(550, 570, 180, 40)}});
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        f.onboarding.setCurrentDeckConfigStep(DeckConfigStep::saveConfig);
        DeckConfigTourOverlay* overlay = view.tourOverlay();
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(overlay->target());
        auto* save = view.findChild<QPushButton*>(QStringLiteral("editorSave"));
        const QPoint inView = save->mapTo(&view, save->rect().center());
        // childAt passes over widgets that are transparent for the mouse, so this fails if the dim
        // layer would catch the click.
        QCOMPARE(view.childAt(inView), save);
        QVERIFY(QTest::qWaitForWindowExposed(&view, test::waitLimitMs));
        // Sent to the window rather than the button, so Qt picks the receiver as it does for a
        // real pointer. A click sent to the button itself would arrive even with a layer in the
        // way. The window must be exposed first.
        QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, inView);
        QCOMPARE(editor.clicks, 1);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->card()->isVisible(), test::waitLimitMs);
        const QPoint onCard = overlay->card()->mapTo(&view, overlay->card()->rect().center());
        // Transparency for the mouse also covers a widget's children, so the card can be hit only
        // if it is not a child of the overlay. The hit may be the card or something on it, such as
        // a label.
        QWidget* hit = view.childAt(onCard);
        QVERIFY(hit == overlay->card() || overlay->card()->isAncestorOf(hit));
    }
};

CARDORA_TEST(SettingsOverlaysTest)
#include "SettingsOverlaysTest.moc"
