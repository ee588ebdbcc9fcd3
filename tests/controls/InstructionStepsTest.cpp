/*
 * Checks two small display widgets: a numbered list of instruction steps and a row of key caps
 * that can pulse. The list is inspected through its child widgets, found by object name, and by
 * their geometry once the window is exposed. The key caps are inspected through the widget's own
 * getters. Its pulsing depends on a program-wide animation switch, which is saved before and
 * restored after each of those tests.
 */
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "controls/InstructionSteps.h"
#include "controls/KeyboardShortcutDisplay.h"
#include "controls/NumberBadge.h"

#include <QLabel>
#include <QTest>

using namespace cardora;

class InstructionStepsTest : public QObject {
    Q_OBJECT
private slots:
    void numbersTheStepsTopToBottom()
    {
        // Equal texts are two rows; markup is shown as typed.
        const QStringList steps{QStringLiteral("Open the settings"), QStringLiteral("<b>Find</b> the app"),
                                QStringLiteral("Open the settings")};
        InstructionSteps view(steps);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, test::waitLimitMs));

        const QList<NumberBadge*> badges = view.findChildren<NumberBadge*>(QStringLiteral("stepBadge"));
        const QList<QLabel*> texts = view.findChildren<QLabel*>(QStringLiteral("stepText"));
        QCOMPARE(badges.size(), 3);
        QCOMPARE(texts.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Badges count from 1 while the lists count from 0, so index 0 has to show "1".
            QCOMPARE(badges.at(i)->text(), QString::number(i + 1));
            QCOMPARE(texts.at(i)->text(), steps.at(i));
            QCOMPARE(texts.at(i)->textFormat(), Qt::PlainText);
            if (i > 0)
                QVERIFY(badges.at(i)->y() > badges.at(i - 1)->y());
        }
    }

    void aLongStepWrapsWithItsBadgeAtTheTop()
    {
        // The phrase has 32 characters and is repeated 8 times: 256 characters can't fit on one
        // line of a 300-pixel view.
        InstructionSteps view({QString(QStringLiteral("a long instruction that goes on ")).repeated(8)});
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, test::waitLimitMs));
        auto* badge = view.findChild<NumberBadge*>(QStringLiteral("stepBadge"));
        auto* text = view.findChild<QLabel*>(QStringLiteral("stepText"));
        QVERIFY(text->wordWrap());
        // More than two line heights means at least three lines. The wait allows for a layout that
        // settles after the window is exposed.
        QTRY_VERIFY_WITH_TIMEOUT(text->height() > 2 * text->fontMetrics().height(), test::waitLimitMs);
        // Equal tops rule out a badge centred against the tall text.
        QCOMPARE(badge->y(), text->y());
        QVERIFY(text->geometry().right() < view.width());
    }

    void noStepsLeaveTheEmptyPanel()
    {
        InstructionSteps view(QStringList{});
        QVERIFY(view.findChildren<NumberBadge*>().isEmpty());
        // The search has no object name, so a placeholder label of another name would fail it as
        // well.
        QVERIFY(view.findChildren<QLabel*>().isEmpty());
    }
};

class KeyboardShortcutDisplayTest : public QObject {
    Q_OBJECT
private slots:
    // Animations::instant() is shared by the whole program. QtTest calls init before and cleanup
    // after each test, even a failed one, so a changed setting doesn't leak into other tests.
    void init() { m_wasInstant = Animations::instant(); }
    void cleanup() { Animations::setInstant(m_wasInstant); }

    void capsStandFourApartInOrder()
    {
        KeyboardShortcutDisplay keys({QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("A")});
        QCOMPARE(keys.keys(), (QStringList{"Ctrl", "Alt", "A"}));
        const QList<QRect> caps = keys.capRects();
        QCOMPARE(caps.size(), 3);
        for (int i = 1; i < caps.size(); ++i)
            QCOMPARE(caps.at(i).left() - caps.at(i - 1).right() - 1, 4);
        // The caps fit their texts: the wider name, the wider cap.
        QVERIFY(caps.at(0).width() > caps.at(2).width());
        QCOMPARE(keys.rowOpacity(), 1.0);
        QCOMPARE(keys.rowScale(), 1.0);
    }

    void shownPulsingRestsInThePulsingLook()
    {
        Animations::setInstant(false);
        // Pulsing is on from construction, so there is no change to animate: the row stands at
        // once in the pulsing look, even with animations enabled.
        KeyboardShortcutDisplay keys({QStringLiteral("A")}, true);
        QCOMPARE(keys.rowOpacity(), 0.6);
        QCOMPARE(keys.rowScale(), 1.05);
        QVERIFY(!keys.isSwinging());
    }

    void pulsingSwingsUntilSwitchedOff()
    {
        Animations::setInstant(false);
        KeyboardShortcutDisplay keys({QStringLiteral("Ctrl"), QStringLiteral("A")});
        keys.setPulsing(true);
        QVERIFY(keys.isSwinging());
        // It reaches the pulsing look and turns back towards the resting one.
        QTRY_VERIFY_WITH_TIMEOUT(keys.pulseProgress() > 0.95, test::waitLimitMs);
        // Progress below 0.5 is also true at the very start, so this check proves a turn only
        // because the one above has already seen more than 0.95.
        QTRY_VERIFY_WITH_TIMEOUT(keys.isSwinging() && keys.pulseProgress() < 0.5, test::waitLimitMs);
        keys.setPulsing(false);
        // The swinging ends at once, but the way back to 0 may take time, so the progress is
        // waited for before opacity and scale are compared.
        QVERIFY(!keys.isSwinging());
        QTRY_COMPARE_WITH_TIMEOUT(keys.pulseProgress(), 0.0, test::waitLimitMs);
        QCOMPARE(keys.rowOpacity(), 1.0);
        QCOMPARE(keys.rowScale(), 1.0);
    }

private:
    bool m_wasInstant = false;
};

CARDORA_TEST(InstructionStepsTest)
CARDORA_TEST(KeyboardShortcutDisplayTest)

#include "InstructionStepsTest.moc"
