/*
 * Opens the editor panel at its first size and checks that particular texts are not cut off: the
 * hint about sample cards before any scrolling, and the language button's label for the entries of
 * its menu. Both tests wait until the view is exposed, because sizes and positions mean little
 * before the layout has run.
 */
#include "DeckConfigFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"
#include "onboarding/Clipping.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace cardora;
using namespace cardora::test;

namespace {

// The label is found by comparing its text with this string, so a change to the wording in the
// panel has to be repeated here.
const QString kSampleHint = QStringLiteral("Add example cards to help the AI match your deck's style");

} // namespace

// What the panel shows at first view, before any scrolling.
class DeckConfigLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // The second row adds a prompt, a typed card and a picked card, content that could push the
    // hint further down than in an empty deck.
    void sampleCardsHintShowsWholeAtFirstView_data()
    {
        QTest::addColumn<DeckConfiguration>("configuration");
        QTest::newRow("new deck") << DeckConfiguration(QStringLiteral("History"));
        DeckConfiguration withCards(QStringLiteral("History"));
        withCards.prompt = QStringLiteral("Dates and causes of the wars of the twentieth century.");
        withCards.sampleCards = {typedCard(QStringLiteral("When did the First World War begin?"), QStringLiteral("1914")),
                                 pickedCard(2001)};
        withCards.sampleNoteIds = QList<qint64>{2001};
        QTest::newRow("with sample cards") << withCards;
    }
    void sampleCardsHintShowsWholeAtFirstView()
    {
        QFETCH(DeckConfiguration, configuration);
        EditorFixture fixture;
        DeckConfigDetailView& view = fixture.open(configuration.deckName, configuration);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, waitLimitMs));
        // Makes sure the view really starts at the top; a panel that scrolled by itself could show
        // the hint and hide the problem.
        QCOMPARE(view.scrollArea()->verticalScrollBar()->value(), 0);
        QLabel* hint = nullptr;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == kSampleHint)
                hint = label;
        }
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        const QStringList clipped = clippedTexts(&view);
        // The message gives the hint's top and bottom in viewport coordinates: "480..500 in a
        // viewport 490 high" would mean the lower 10 pixels are cut off.
        QVERIFY2(!clipped.contains(kSampleHint),
                 qPrintable(QStringLiteral("hint at %1..%2 in a viewport %3 high")
                                .arg(hint->mapTo(view.scrollArea()->viewport(), QPoint(0, 0)).y())
                                .arg(hint->mapTo(view.scrollArea()->viewport(), QPoint(0, hint->height())).y())
                                .arg(view.scrollArea()->viewport()->height())));
    }

    // The language button shows the chosen language's two names whole,
    // the longest ("Chinese (Mandarin) (中文 (普通话))") included.
    void theLanguageButtonShowsTheWholeName()
    {
        EditorFixture fixture;
        DeckConfiguration configuration(QStringLiteral("Lang"));
        DeckConfigDetailView& view = fixture.open(configuration.deckName, configuration);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, waitLimitMs));
        auto* button = view.findChild<QToolButton*>(QStringLiteral("languageMenuButton"));
        QVERIFY(button);
        // Goes through the real menu entries, so a language added later is tested without a change
        // here.
        for (QAction* action : button->menu()->actions()) {
            action->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(button->text(), action->text(), waitLimitMs);
            // The width may follow the new text only after another layout pass, hence the wait. A
            // button narrower than its size hint would cut the name.
            QTRY_VERIFY2_WITH_TIMEOUT(button->width() >= button->sizeHint().width(), qPrintable(action->text()), waitLimitMs);
        }
    }
};

CARDORA_TEST(DeckConfigLayoutTest)
#include "DeckConfigLayoutTest.moc"
