#include "Clipping.h"
#include "TestRegistry.h"
#include "settings/SettingsFixture.h"

#include "controls/Animations.h"
#include "onboarding/TourGuideOverlay.h"
#include "onboarding/TourPopupBubble.h"
#include "settings/DeckListPage.h"

#include <QTest>

using namespace cardora;

// The tour's first bubble as the settings window shows it over its deck list.
class DeckListTourBubbleTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Animations::setInstant(true); }

    void theBubbleIsDrawnWholeBelowTheHeading_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide window") << 900;
        QTest::newRow("deck list narrower than the bubble") << 720;
    }
    void theBubbleIsDrawnWholeBelowTheHeading()
    {
        QFETCH(int, windowWidth);
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::deckConfiguration);
        f.model.applyLoadedDecks({QStringLiteral("Math"), QStringLiteral("History")});
        f.view.resize(windowWidth, 700);
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.onboarding.startGuidedDeckConfig();
        auto* page = qobject_cast<DeckListPage*>(f.view.currentPage());
        QVERIFY(page);
        auto* overlay = f.view.findChild<TourGuideOverlay*>();
        QVERIFY(overlay);
        QCOMPARE(page->tourGuide(), overlay);
        QVERIFY(overlay->isVisible());
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        if (windowWidth < 900)
            QVERIFY(page->width() < TourPopupBubble::cardWidth + 2 * TourPopupBubble::shadowMargin);

        TourPopupBubble* bubble = overlay->bubble();
        const QRect inView(bubble->mapTo(&f.view, QPoint(0, 0)), bubble->size());
        QVERIFY2(f.view.rect().contains(inView), qPrintable(QStringLiteral("bubble at %1,%2 %3×%4")
                                                                 .arg(inView.x())
                                                                 .arg(inView.y())
                                                                 .arg(inView.width())
                                                                 .arg(inView.height())));
        QCOMPARE(bubble->visibleRegion().boundingRect(), bubble->rect());
        QCOMPARE(test::clippedTexts(bubble), QStringList());
        // Centred on the list's middle, unless that would push it out of the window.
        const QWidget* area = page->findChild<QWidget*>(QStringLiteral("deckArea"));
        const int listMiddle = area->mapTo(&f.view, area->rect().center()).x();
        const bool atAnEdge = inView.left() == 0 || inView.right() == f.view.width() - 1;
        QVERIFY(qAbs(inView.center().x() - listMiddle) <= 1 || atAnEdge);
        // Clear of the page's heading.
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text() != QLatin1String("Deck Configuration"))
                continue;
            const QRect heading(label->mapTo(&f.view, QPoint(0, 0)), label->size());
            QVERIFY(!heading.intersects(inView.adjusted(TourPopupBubble::shadowMargin, TourPopupBubble::shadowMargin,
                                                        -TourPopupBubble::shadowMargin, 0)));
        }

        // Configure moves the tour on and the bubble goes.
        page->findChild<QAbstractButton*>(QStringLiteral("configureButton:Math"))->click();
        QVERIFY(!f.view.findChild<TourGuideOverlay*>());
    }
};

CARDORA_TEST(DeckListTourBubbleTest)
#include "DeckListTourBubbleTest.moc"
