/*
 * Checks OnboardingState, which keeps the progress of two guided flows, the walkthrough and the
 * deck tour, beside the layout data of component frames and scroll offset. The tests compare the
 * values that reset(), startGuidedDeckConfig() and completeGuidedDeckConfig() leave behind, and
 * also which fields they assign and in what order. For that they fill the state with setAll()
 * first and connect recordChanges() afterwards, so the log holds the signals of the tested call
 * alone.
 */
#include "TestRegistry.h"

#include "onboarding/OnboardingState.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace cardora;

namespace {

// Listed in the order in which the signals have to arrive, so this also fixes the order of the
// assignments inside the tested methods. The spelling must match the names given in
// recordChanges().
const QStringList walkthroughFields{"isInGuidedWalkthrough", "currentPopupStep", "hasCompletedTextCapture",
                                    "hasCompletedGeneration", "hasCompletedSave"};
const QStringList deckTourFields{"isInGuidedDeckConfig", "currentDeckConfigStep", "hasSelectedDeck",
                                 "hasAddedPrompt", "hasCreatedSampleCard", "hasCompletedDeckConfig"};

// Records the names of the fields whose change signals fire, in order.
void recordChanges(OnboardingState& state, QStringList& order)
{
    // A generic lambda, since signals may differ in type. The slot takes no arguments, so whatever
    // the signal carries is dropped. The list is captured by reference and must live as long as
    // signals can still fire; the names are string literals and last for the whole program.
    const auto on = [&state, &order](auto signal, const char* name) {
        QObject::connect(&state, signal, &state, [&order, name] { order << QString::fromLatin1(name); });
    };
    on(&OnboardingState::isInGuidedWalkthroughChanged, "isInGuidedWalkthrough");
    on(&OnboardingState::currentPopupStepChanged, "currentPopupStep");
    on(&OnboardingState::hasCompletedTextCaptureChanged, "hasCompletedTextCapture");
    on(&OnboardingState::hasCompletedGenerationChanged, "hasCompletedGeneration");
    on(&OnboardingState::hasCompletedSaveChanged, "hasCompletedSave");
    on(&OnboardingState::isInGuidedDeckConfigChanged, "isInGuidedDeckConfig");
    on(&OnboardingState::currentDeckConfigStepChanged, "currentDeckConfigStep");
    on(&OnboardingState::hasSelectedDeckChanged, "hasSelectedDeck");
    on(&OnboardingState::hasAddedPromptChanged, "hasAddedPrompt");
    on(&OnboardingState::hasCreatedSampleCardChanged, "hasCreatedSampleCard");
    on(&OnboardingState::hasCompletedDeckConfigChanged, "hasCompletedDeckConfig");
    on(&OnboardingState::componentFramesChanged, "componentFrames");
    on(&OnboardingState::scrollOffsetChanged, "scrollOffset");
}

// Every field away from its default.
void setAll(OnboardingState& state)
{
    // A field left at its default here would let a reset that forgets it pass unseen, so a new
    // field needs a line here as well as in recordChanges().
    state.setIsInGuidedWalkthrough(true);
    state.setCurrentPopupStep(PopupStep::savePrompt);
    state.setHasCompletedTextCapture(true);
    state.setHasCompletedGeneration(true);
    state.setHasCompletedSave(true);
    state.setIsInGuidedDeckConfig(true);
    state.setCurrentDeckConfigStep(DeckConfigStep::createSampleCard);
    state.setHasSelectedDeck(true);
    state.setHasAddedPrompt(true);
    state.setHasCreatedSampleCard(true);
    state.setHasCompletedDeckConfig(true);
    state.setComponentFrames({{QStringLiteral("deckPrompt"), QRectF(10, 20, 300, 80.5)}});
    state.setScrollOffset(42.5);
}

} // namespace

class OnboardingStateTest : public QObject {
    Q_OBJECT
private slots:
    void startsAtTheDefaults()
    {
        OnboardingState state;
        // The first state made is the application's until it goes.
        {
            // shared() must stay with the first state in both directions: a second one neither
            // takes its place when it is made nor clears it when it is destroyed at the closing
            // brace.
            OnboardingState another;
            QCOMPARE(&OnboardingState::shared(), &state);
        }
        QCOMPARE(&OnboardingState::shared(), &state);
        QVERIFY(!state.isInGuidedWalkthrough());
        // The steps are optionals, so this asks whether there is a step at all. A first step whose
        // enum value is zero would still count as present.
        QVERIFY(!state.currentPopupStep());
        QVERIFY(!state.hasCompletedTextCapture());
        QVERIFY(!state.hasCompletedGeneration());
        QVERIFY(!state.hasCompletedSave());
        QVERIFY(!state.isInGuidedDeckConfig());
        QVERIFY(!state.currentDeckConfigStep());
        QVERIFY(!state.hasSelectedDeck());
        QVERIFY(!state.hasAddedPrompt());
        QVERIFY(!state.hasCreatedSampleCard());
        QVERIFY(!state.hasCompletedDeckConfig());
        QVERIFY(state.componentFrames().isEmpty());
        QCOMPARE(state.scrollOffset(), 0.0);
    }

    void everyAssignmentNotifiesItsOwnSignal_data()
    {
        QTest::addColumn<QString>("field");
        OnboardingState state;
        const QMetaObject* meta = state.metaObject();
        // The rows come from the meta-object, so a new property is tested without being listed.
        // propertyOffset() skips what is inherited from QObject, such as objectName.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            QTest::newRow(meta->property(i).name()) << QString::fromLatin1(meta->property(i).name());
        // Five walkthrough fields, six of the deck tour and the two layout values make 13. A new
        // property has to raise this number.
        QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 13);
    }
    void everyAssignmentNotifiesItsOwnSignal()
    {
        QFETCH(QString, field);
        OnboardingState state;
        const QMetaObject* meta = state.metaObject();
        QList<std::shared_ptr<QSignalSpy>> spies;
        // Becomes the position in the list of spies of the property the row names. It stays at -1
        // if none matches, which is caught after the loop.
        int own = -1;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QVERIFY(property.hasNotifySignal());
            QVERIFY(property.isWritable());
            if (QLatin1String(property.name()) == field)
                own = int(spies.size());
            // A QSignalSpy cannot be copied, so the list holds shared pointers to them.
            spies << std::make_shared<QSignalSpy>(&state, property.notifySignal());
        }
        QVERIFY(own >= 0);
        // The current value again: still a change notice, and only its own.
        const QVariant current = state.property(qPrintable(field));
        // Two writes of an unchanged value must give exactly two signals, so the setters may not
        // return early when the value is equal. The zero expected of the other spies also catches
        // two properties that share one signal.
        QVERIFY(state.setProperty(qPrintable(field), current));
        QVERIFY(state.setProperty(qPrintable(field), current));
        for (int i = 0; i < spies.size(); ++i)
            QCOMPARE(spies[i]->count(), i == own ? 2 : 0);
    }

    void resetClearsBothFlowsButNotTheLayout()
    {
        OnboardingState state;
        setAll(state);
        QStringList order;
        recordChanges(state, order);
        state.reset();
        // All eleven names have to appear once each, the walkthrough before the deck tour. A
        // componentFrames or scrollOffset entry would fail here even if the value came out the
        // same.
        QCOMPARE(order, walkthroughFields + deckTourFields);
        QVERIFY(!state.isInGuidedWalkthrough());
        QVERIFY(!state.currentPopupStep());
        QVERIFY(!state.hasCompletedSave());
        QVERIFY(!state.isInGuidedDeckConfig());
        QVERIFY(!state.currentDeckConfigStep());
        QVERIFY(!state.hasCompletedDeckConfig());
        QCOMPARE(state.componentFrames().value(QStringLiteral("deckPrompt")), QRectF(10, 20, 300, 80.5));
        QCOMPARE(state.scrollOffset(), 42.5);
    }

    void startingTheDeckTourRestartsItAndLeavesTheWalkthrough()
    {
        OnboardingState state;
        setAll(state);
        QStringList order;
        recordChanges(state, order);
        state.startGuidedDeckConfig();
        // setAll() had already made isInGuidedDeckConfig true, yet its signal is expected again:
        // the restart assigns all six fields without looking at their values.
        QCOMPARE(order, deckTourFields);
        QVERIFY(state.isInGuidedDeckConfig());
        // Wrapping the expected step in std::optional gives both sides of QCOMPARE the same type.
        QCOMPARE(state.currentDeckConfigStep(), std::optional(DeckConfigStep::selectDeck));
        QVERIFY(!state.hasSelectedDeck());
        QVERIFY(!state.hasAddedPrompt());
        QVERIFY(!state.hasCreatedSampleCard());
        QVERIFY(!state.hasCompletedDeckConfig());
        QVERIFY(state.isInGuidedWalkthrough());
        QCOMPARE(state.currentPopupStep(), std::optional(PopupStep::savePrompt));
        QVERIFY(state.hasCompletedGeneration());
    }

    void completingTheDeckTourTouchesOnlyItsThreeFields()
    {
        OnboardingState state;
        setAll(state);
        // setAll() left this true, which would hide a completion that does not set it. It is
        // cleared before the recorder is connected, so this change stays out of the log.
        state.setHasCompletedDeckConfig(false);
        QStringList order;
        recordChanges(state, order);
        state.completeGuidedDeckConfig();
        QCOMPARE(order, (QStringList{"isInGuidedDeckConfig", "currentDeckConfigStep", "hasCompletedDeckConfig"}));
        QVERIFY(!state.isInGuidedDeckConfig());
        QVERIFY(!state.currentDeckConfigStep());
        QVERIFY(state.hasCompletedDeckConfig());
        // The tour's own flags stay as recorded.
        QVERIFY(state.hasSelectedDeck());
        QVERIFY(state.hasCreatedSampleCard());
        QVERIFY(state.isInGuidedWalkthrough());
        QCOMPARE(state.componentFrames().size(), 1);
        QCOMPARE(state.scrollOffset(), 42.5);
    }
};

CARDORA_TEST(OnboardingStateTest)
#include "OnboardingStateTest.moc"
