/*
 * Draws a two-state switch by hand and animates its knob. The checked state lives in
 * QAbstractButton; its toggled signal starts the slide, which writes m_knobPosition step by step
 * and repaints. Track and text colours follow the checked state at once, while the knob's place
 * follows the animation.
 */
#include "overlay/FeatureToggle.h"

#include "controls/Animations.h"
#include "controls/HexColor.h"
#include "controls/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace cardora {

FeatureToggle::FeatureToggle(Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(60, 32);
    // Tied to toggled rather than clicked, so a change made with setChecked moves the knob too.
    connect(this, &QAbstractButton::toggled, this, [this] {
        slideKnob();
        if (m_kind == Kind::occlusionMode)
            setToolTip(isChecked() ? QStringLiteral("Hide All: Gray boxes on all labels, red on answer")
                                   : QStringLiteral("Hide One: Red box on single label"));
    });
    // Nothing is toggled during construction, so the tooltip of the initial off state has to be
    // set here.
    if (m_kind == Kind::occlusionMode)
        setToolTip(QStringLiteral("Hide One: Red box on single label"));
}

QString FeatureToggle::knobText() const
{
    switch (m_kind) {
    case Kind::ai:
        return QStringLiteral("AI");
    case Kind::strokeOrder:
        return QStringLiteral("字");
    case Kind::occlusionMode:
        return isChecked() ? QStringLiteral("A") : QStringLiteral("1");
    }
    return {};
}

void FeatureToggle::slideKnob()
{
    // A slide still running would keep writing m_knobPosition against the new one. The new slide
    // starts from the present position, so a quick second click turns the knob round without a
    // jump.
    if (m_animation)
        m_animation->stop();
    // A spring of 0.3 s with some overshoot.
    m_animation = Animations::run(
        this, m_knobPosition, isChecked() ? 1.0 : 0.0, 300, QEasingCurve::OutBack,
        [this](const QVariant& value) {
            m_knobPosition = value.toReal();
            update();
        });
}

void FeatureToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = colorFromHex(QStringLiteral("1f2937"));
    const QRectF track(0, 0, 60, 32);
    QPainterPath capsule;
    capsule.addRoundedRect(track, 16, 16);
    painter.fillPath(capsule, isChecked() ? accent : Theme::withOpacity(Theme::gray(), 0.3));

    // Width less a 2-pixel gap at both ends and the 28-pixel knob leaves 28: the knob's left edge
    // goes from 2 at position 0 to 30 at position 1. Overshoot passes that briefly, for instance
    // 31.4 at 1.05.
    const qreal travel = 60 - 4 - 28;
    const QRectF knob(2 + travel * m_knobPosition, 2, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 51));
    // The shadow lies one pixel lower and is drawn first, so the white knob covers all but its
    // lower rim.
    painter.drawEllipse(knob.translated(0, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);

    QFont font;
    switch (m_kind) {
    case Kind::ai:
        font = Theme::systemFont(11, QFont::Bold);
        break;
    case Kind::strokeOrder:
        font = Theme::systemFont(14, QFont::Medium);
        break;
    case Kind::occlusionMode:
        font = Theme::systemFont(14, QFont::Bold);
        break;
    }
    painter.setFont(font);
    painter.setPen(isChecked() ? accent : Theme::gray());
    painter.drawText(knob, Qt::AlignCenter, knobText());
}

} // namespace cardora
