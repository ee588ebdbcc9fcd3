#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/BackgroundDrag.h"
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

using namespace cardora;

namespace {

// The pointer as the display server tells it, whatever the events say,
// and a window manager that takes the move when told to.
class ScriptedPointer : public WindowActivation {
public:
    std::optional<Pointer> answer;
    bool managerTakesMoves = false;
    mutable QList<QPoint> movesFrom;
    mutable int cancelled = 0;
    std::optional<Pointer> pointerNow() const override { return answer; }
    bool startMove(QWindow*, QPoint pointerAt) const override
    {
        if (managerTakesMoves)
            movesFrom.append(pointerAt);
        return managerTakesMoves;
    }
    void cancelMove(QWindow*) const override { ++cancelled; }
};

// A frameless window moved by its background, as the app's panels are.
class Panel : public QWidget {
public:
    explicit Panel(std::shared_ptr<const WindowActivation> activation)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        m_drag.setWindowActivation(std::move(activation));
        resize(300, 200);
    }

    // An event with its place on the screen, as the server reports it.
    void send(QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(mapFromGlobal(global)), QPointF(global), button, buttons, {});
        QCoreApplication::sendEvent(this, &event);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_drag.press(event); }
    void mouseMoveEvent(QMouseEvent* event) override { m_drag.move(event); }
    void mouseReleaseEvent(QMouseEvent*) override { m_drag.release(); }

private:
    BackgroundDrag m_drag{this};
};

using ServerPointer = std::optional<WindowActivation::Pointer>;

} // namespace

Q_DECLARE_METATYPE(ServerPointer)

// A drag whose events are read late: when the window is handed over, the
// pointer may be further on than the events read so far, or the button
// already up. No window manager takes the window here (offscreen), so
// after the hand-over it follows the events to the end of the drag.
class BackgroundDragTest : public QObject {
    Q_OBJECT
private slots:
    void theWindowIsHandedOverWhereThePointerIsNow_data()
    {
        QTest::addColumn<ServerPointer>("server");
        // Where the window is once the hand-over has run.
        QTest::addColumn<QPoint>("handedOverAt");
        QTest::newRow("the platform cannot say") << ServerPointer() << QPoint(112, 100);
        // The events still to be read bring it there.
        QTest::newRow("the button already up on the server")
            << ServerPointer(WindowActivation::Pointer{QPoint(250, 200), Qt::NoButton}) << QPoint(112, 100);
        QTest::newRow("the button still down, the pointer further on")
            << ServerPointer(WindowActivation::Pointer{QPoint(210, 180), Qt::LeftButton}) << QPoint(160, 130);
    }
    void theWindowIsHandedOverWhereThePointerIsNow()
    {
        QFETCH(ServerPointer, server);
        QFETCH(QPoint, handedOverAt);
        auto pointer = std::make_shared<ScriptedPointer>();
        pointer->answer = server;
        Panel panel(pointer);
        panel.move(100, 100);
        panel.show();
        const QPoint pressed(150, 150);
        panel.send(QEvent::MouseButtonPress, pressed, Qt::LeftButton);
        // Past the drag distance: the window goes with the pointer, and the
        // hand-over waits behind the events at hand.
        const QPoint first = pressed + QPoint(QApplication::startDragDistance() + 2, 0);
        panel.send(QEvent::MouseMove, first, Qt::LeftButton);
        QCOMPARE(panel.pos(), QPoint(100, 100) + first - pressed);
        bool handedOver = false;
        QMetaObject::invokeMethod(&panel, [&handedOver] { handedOver = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(handedOver, test::waitLimitMs);
        QCOMPARE(panel.pos(), handedOverAt);

        panel.send(QEvent::MouseMove, QPoint(250, 200), Qt::LeftButton);
        panel.send(QEvent::MouseButtonRelease, QPoint(250, 200), Qt::NoButton);
        QCOMPARE(panel.pos(), QPoint(200, 150));
    }

    // The window manager takes the move from where the pointer is with the
    // window under it; the events after that are its. A release that still
    // comes here went up before it took the pointer: its move is ended, or
    // the window would follow the pointer until the next click.
    void aReleaseAfterTheHandOverEndsTheManagersMove()
    {
        auto pointer = std::make_shared<ScriptedPointer>();
        pointer->answer = WindowActivation::Pointer{QPoint(210, 180), Qt::LeftButton};
        pointer->managerTakesMoves = true;
        Panel panel(pointer);
        panel.move(100, 100);
        panel.show();
        const QPoint pressed(150, 150);
        panel.send(QEvent::MouseButtonPress, pressed, Qt::LeftButton);
        panel.send(QEvent::MouseMove, pressed + QPoint(20, 0), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pointer->movesFrom, QList<QPoint>{QPoint(210, 180)}, test::waitLimitMs);
        QCOMPARE(panel.pos(), QPoint(160, 130));
        panel.send(QEvent::MouseMove, QPoint(240, 190), Qt::LeftButton);
        QCOMPARE(panel.pos(), QPoint(160, 130));
        QCOMPARE(pointer->cancelled, 0);
        panel.send(QEvent::MouseButtonRelease, QPoint(240, 190), Qt::NoButton);
        QCOMPARE(pointer->cancelled, 1);

        // A click later is no drag: nothing to end.
        panel.send(QEvent::MouseButtonPress, pressed, Qt::LeftButton);
        panel.send(QEvent::MouseButtonRelease, pressed, Qt::NoButton);
        QCOMPARE(pointer->cancelled, 1);
    }
};

CARDORA_TEST(BackgroundDragTest)
#include "BackgroundDragTest.moc"
