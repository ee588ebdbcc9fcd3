/*
 * Draws a two-state switch and animates its knob. The base button holds the checked state, and its
 * toggled signal starts a slide that writes m_knobPosition and asks for a repaint at each step.
 * Painting reads that position and not isChecked(), so the picture follows the animation.
 */
#include "deck_config/ConfigToggle.h"

#include "controls/Animations.h"
#include "controls/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace cardora {

namespace {
constexpr int kTrackWidth = 60;
constexpr int kTrackHeight = 32;
constexpr int kKnob = 28;
constexpr int kInset = 2;
constexpr int kSlideMs = 300;
} // namespace

ConfigToggle::ConfigToggle(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kTrackWidth, kTrackHeight);
    connect(this, &QAbstractButton::toggled, this, &ConfigToggle::slideKnob);
}

void ConfigToggle::slideKnob(bool on)
{
    // A toggle in mid-slide stops the running animation, so two of them never write the position;
    // the new one starts where the knob is now.
    if (m_animation)
        m_animation->stop();
    m_animation = Animations::run(
        this, m_knobPosition, on ? 1.0 : 0.0, kSlideMs, QEasingCurve::OutBack,
        [this](const QVariant& value) {
            m_knobPosition = value.toReal();
            update();
        });
}

void ConfigToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, kTrackWidth, kTrackHeight);
    // The track takes its colour with the knob's travel.
    const qreal progress = std::clamp(m_knobPosition, 0.0, 1.0);
    const QColor off = Theme::withOpacity(Theme::gray(), 0.3);
    const QColor on = Theme::accent();
    // Blends one channel: from 100 to 200 at progress 0.5 gives 150.
    const auto mix = [progress](int a, int b) { return int(a + (b - a) * progress); };
    const QColor fill(mix(off.red(), on.red()), mix(off.green(), on.green()), mix(off.blue(), on.blue()),
                      mix(off.alpha(), on.alpha()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);

    // 60 - 4 - 28 = 28, so the left edge goes from 2 to 30. The position is not clamped here, so
    // the overshoot shows: 1.05 gives 31.4.
    const qreal travel = kTrackWidth - 2 * kInset - kKnob;
    const QRectF knob(kInset + travel * m_knobPosition, (kTrackHeight - kKnob) / 2.0, kKnob, kKnob);
    painter.setBrush(Theme::withOpacity(Theme::black(), 0.2));
    painter.drawEllipse(knob.translated(0, 1));
    painter.setBrush(Theme::white());
    painter.drawEllipse(knob);
}

} // namespace cardora
