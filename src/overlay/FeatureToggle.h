#pragma once

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace cardora {

// The editor's drawn switch: a 60 × 32 capsule, dark while on, with a white
// knob that carries a short label and springs to the trailing end when on.
// The three switches of the editor differ only in their knob text.
class FeatureToggle : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { ai, strokeOrder, occlusionMode };

    explicit FeatureToggle(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The text on the knob for the current state.
    QString knobText() const;
    // 0 = knob at the leading end, 1 = at the trailing end.
    qreal knobPosition() const { return m_knobPosition; }

    QSize sizeHint() const override { return {60, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void slideKnob();

    Kind m_kind;
    qreal m_knobPosition = 0;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace cardora
