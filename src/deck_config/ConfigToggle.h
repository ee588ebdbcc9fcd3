#pragma once

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace cardora {

// The drawn on/off switch of the deck editor: a capsule track with a round
// knob that slides to the right end when on. A click anywhere flips it; every
// change, by click or from outside, slides the knob with a small overshoot.
class ConfigToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit ConfigToggle(QWidget* parent = nullptr);

    // 0 = knob at the left end, 1 = at the right end (animated in between).
    qreal knobPosition() const { return m_knobPosition; }

    QSize sizeHint() const override { return {60, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void slideKnob(bool on);

    qreal m_knobPosition = 0;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace cardora
