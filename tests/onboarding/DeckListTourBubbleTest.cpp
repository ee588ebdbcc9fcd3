/*
 * Checks the deck configuration tour in a shown settings window: first the bubble over the deck
 * list, then the spotlight over the deck editor. Each test reads its rows from the _data slot of
 * the same name. The sequence is to show the window, wait until it is exposed, start the tour
 * through the onboarding state and compare rectangles. Widget rectangles start at their own
 * origin, so they are mapped into window coordinates before they are compared.
 */
#include "Clipping.h"
#include "TestRegistry.h"
#include "WaitLimit.h"
#include "settings/SettingsFixture.h"

#include "controls/Animations.h"
#include "onboarding/TourGuideOverlay.h"
#include "onboarding/TourPopupBubble.h"
#include "settings/DeckConfigTourOverlay.h"
#include "settings/DeckListPage.h"
#include "settings/SettingsEmbeddedViews.h"

#include <QPointer>
#include <QScrollArea>
#include <QTest>

using namespace cardora;

// The tour's first bubble as the settings window shows it over its deck list.
class DeckListTourBubbleTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each row, so no row relies on an earlier one for the switch, and
    // geometry can be read right after the tour starts.
    void init() { Animations::setInstant(true); }

    void theBubbleIsDrawnWholeBelowTheHeading_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide window") << 900;
        // This is the tight case: the test first confirms that the page really is narrower than
        // the bubble with its shadow.
        QTest::newRow("deck list narrower than the bubble") << 720;
    }
    void theBubbleIsDrawnWholeBelowTheHeading()
    {
        QFETCH(int, windowWidth);
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::deckConfiguration);
        // Two decks give two Configure buttons, so the loop below also covers a row that is not
        // the first.
        f.model.applyLoadedDecks({QStringLiteral("Math"), QStringLiteral("History")});
        f.view.resize(windowWidth, 700);
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view, test::waitLimitMs));
        f.onboarding.startGuidedDeckConfig();
        // The cast gives null if the window is on another page, which the next line turns into a
        // failure.
        auto* page = qobject_cast<DeckListPage*>(f.view.currentPage());
        QVERIFY(page);
        auto* overlay = f.view.findChild<TourGuideOverlay*>();
        QVERIFY(overlay);
        QCOMPARE(page->tourGuide(), overlay);
        QVERIFY(overlay->isVisible());
        // The overlay lies over the page, so mouse events have to pass through it to reach the
        // Configure buttons.
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Guards the premise of the narrow row. If a layout change made the page wide enough at
        // 720, the row would pass without testing the tight case.
        if (windowWidth < 900)
            QVERIFY(page->width() < TourPopupBubble::cardWidth + 2 * TourPopupBubble::shadowMargin);

        TourPopupBubble* bubble = overlay->bubble();
        const QRect inView(bubble->mapTo(&f.view, QPoint(0, 0)), bubble->size());
        QVERIFY2(f.view.rect().contains(inView), qPrintable(QStringLiteral("bubble at %1,%2 %3×%4")
                                                                 .arg(inView.x())
                                                                 .arg(inView.y())
                                                                 .arg(inView.width())
                                                                 .arg(inView.height())));
        // Lying inside the window is not enough, since a narrower parent could still cut the
        // bubble. The visible region leaves out what ancestors clip.
        QCOMPARE(bubble->visibleRegion().boundingRect(), bubble->rect());
        QCOMPARE(test::clippedTexts(bubble), QStringList());
        // Centred on the list's middle, unless that would push it out of the window.
        const QWidget* area = page->findChild<QWidget*>(QStringLiteral("deckArea"));
        // Integer centres round down, a width of 560 giving 279, so the comparison below allows
        // one pixel.
        const int listMiddle = area->mapTo(&f.view, area->rect().center()).x();
        // QRect::right() is left + width - 1, so a bubble flush with the right edge of a 720 wide
        // window ends at 719.
        const bool atAnEdge = inView.left() == 0 || inView.right() == f.view.width() - 1;
        QVERIFY(qAbs(inView.center().x() - listMiddle) <= 1 || atAnEdge);
        // Clear of the page's heading.
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text() != QLatin1String("Deck Configuration"))
                continue;
            const QRect heading(label->mapTo(&f.view, QPoint(0, 0)), label->size());
            // The shadow may lie over the heading but the card may not, so the margin comes off
            // the left, top and right. The bottom edge keeps it.
            QVERIFY(!heading.intersects(inView.adjusted(TourPopupBubble::shadowMargin, TourPopupBubble::shadowMargin,
                                                        -TourPopupBubble::shadowMargin, 0)));
        }

        // Beside the decks, not over them: the rows and their Configure
        // buttons below the bubble, its arrow pointing down at the first.
        const QRect card = inView.adjusted(TourPopupBubble::shadowMargin, TourPopupBubble::shadowMargin,
                                           -TourPopupBubble::shadowMargin, -TourPopupBubble::shadowMargin);
        for (const QString& deck : {QStringLiteral("Math"), QStringLiteral("History")}) {
            const auto* configure = page->findChild<QAbstractButton*>(QStringLiteral("configureButton:") + deck);
            QVERIFY(configure);
            const QRect button(configure->mapTo(&f.view, QPoint(0, 0)), configure->size());
            QVERIFY2(!button.intersects(card), qPrintable(deck));
            // The bubble's bottom less the shadow margin is the card's lower edge. Rows may start
            // under the shadow, not higher.
            QVERIFY(button.top() >= inView.bottom() - TourPopupBubble::shadowMargin);
        }
        QVERIFY(area->mapTo(&f.view, QPoint(0, 0)).y() >= inView.bottom() - TourPopupBubble::shadowMargin);

        // Configure moves the tour on and the bubble goes.
        page->findChild<QAbstractButton*>(QStringLiteral("configureButton:Math"))->click();
        // The overlay must have left the window's object tree by the time click() returns; merely
        // hiding it would fail here.
        QVERIFY(!f.view.findChild<TourGuideOverlay*>());
    }

    // A section running past the bottom of the editor's view is lit only
    // where the editor shows it; a target outside the view is lit whole.
    void theSpotlightEndsWhereTheEditorsViewEnds_data()
    {
        QTest::addColumn<QString>("id");
        // The step travels as an int and is cast back to DeckConfigStep in the test.
        QTest::addColumn<int>("step");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QRectF>("lit");
        // The frame runs from y 500 to 900 and the view ends at 600, so 100 of its 400 pixels stay
        // lit.
        QTest::newRow("section cut by the view") << "sample-cards-section-global" << int(DeckConfigStep::createSampleCard)
                                                 << QRectF(170, 500, 560, 400) << QRectF(170, 500, 560, 100);
        QTest::newRow("section inside the view") << "prompt-section-global" << int(DeckConfigStep::addPrompt)
                                                 << QRectF(170, 250, 560, 100) << QRectF(170, 250, 560, 100);
        // The frame starts at y 640, below the view's end at 600. Cutting it would leave nothing,
        // so the whole frame is expected.
        QTest::newRow("button below the view") << "save-button-global" << int(DeckConfigStep::saveConfig)
                                               << QRectF(560, 640, 170, 36) << QRectF(560, 640, 170, 36);
    }
    void theSpotlightEndsWhereTheEditorsViewEnds()
    {
        QFETCH(QString, id);
        QFETCH(int, step);
        QFETCH(QRectF, frame);
        QFETCH(QRectF, lit);
        test::SettingsFixture f;
        SettingsEmbeddedViews views;
        // The editor widget owns the scroll area. The QPointer turns null if that editor is
        // destroyed, and it is declared before the view, so it outlives the factory's use of it.
        QPointer<QScrollArea> scroll;
        views.makeDeckEditor = [&scroll](const DeckEditorRequest&) {
            auto* editor = new QWidget;
            scroll = new QScrollArea(editor);
            scroll->setObjectName(QStringLiteral("deckConfigScroll"));
            // A frame would take pixels off the viewport, which would then be smaller than the
            // geometry set below.
            scroll->setFrameShape(QFrame::NoFrame);
            return editor;
        };
        f.model.setSelectedCategory(SettingsCategory::deckConfiguration);
        SettingsView view(f.model, views, {});
        view.resize(900, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, test::waitLimitMs));
        f.model.applyLoadedDecks({QStringLiteral("Math")});
        f.onboarding.startGuidedDeckConfig();
        // Choosing the deck is what brings up the editor: the check below fails unless the factory
        // has run by now.
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        QVERIFY(scroll);
        // The editor's view: 600 wide from y 200 to y 600 in the window.
        const QPoint origin = scroll->parentWidget()->mapFrom(&view, QPoint(150, 200));
        scroll->setGeometry(QRect(origin, QSize(600, 400)));
        f.onboarding.setComponentFrames({{id, frame}});
        f.onboarding.setCurrentDeckConfigStep(DeckConfigStep(step));
        DeckConfigTourOverlay* overlay = view.tourOverlay();
        QVERIFY(overlay);
        // The target keeps its full frame; the cut shows in litTarget() alone.
        QCOMPARE(overlay->target(), std::optional<QRectF>(frame));
        QCOMPARE(overlay->litTarget(), std::optional<QRectF>(lit));
    }
};

CARDORA_TEST(DeckListTourBubbleTest)
#include "DeckListTourBubbleTest.moc"
