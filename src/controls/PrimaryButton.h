#pragma once

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace cardora {

// The primary button look: white text on the accent colour, or, when
// secondary, accent text with a 2-pixel accent outline on a clear ground.
// While pressed it shrinks to 98 % and dims to 90 %, easing over 0.1 s.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& text = {}, bool isSecondary = false, QWidget* parent = nullptr);

    bool isSecondary() const { return m_isSecondary; }
    void setSecondary(bool secondary);
    // 0 = released look, 1 = pressed look (animated in between).
    qreal pressProgress() const { return m_pressProgress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animatePressed(bool pressed);

    bool m_isSecondary;
    qreal m_pressProgress = 0;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace cardora
