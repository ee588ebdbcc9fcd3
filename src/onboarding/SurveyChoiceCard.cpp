/*
 * Paints and runs a selectable button made of two stacked labels. The widget keeps one flag, and
 * setSelected is the place that changes it after construction: it recolours the labels and asks
 * for a repaint, and paintEvent then hands the flag to paintSurveyCard. A click leaves the flag
 * alone and just calls the callback, so the owner has to call setSelected for the card to turn
 * dark.
 */
#include "onboarding/SurveyChoiceCard.h"

#include "controls/HexColor.h"
#include "controls/Layout.h"

#include <QPainter>

namespace cardora {

void paintSurveyCard(QWidget* card, bool isSelected)
{
    QPainter painter(card);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = colorFromHex(QStringLiteral("1f2937"));
    const double line = isSelected ? 2 : 1;
    // A pen is centred on its path, so the shape shrinks by half the line width to keep the stroke
    // inside the widget. A selected 200 by 80 card gets a shape from 1,1 to 199,79, and its 2 wide
    // line reaches exactly to the edges.
    const QRectF shape = QRectF(card->rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setBrush(isSelected ? accent : Theme::textBackground());
    painter.setPen(QPen(isSelected ? accent : Theme::withOpacity(Theme::gray(), 0.3), line));
    painter.drawRoundedRect(shape, 12, 12);
}

SurveyChoiceCard::SurveyChoiceCard(const QString& title, const QString& subtitle, bool isSelected,
                                   std::function<void()> onSelect, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("surveyChoiceCard"));
    setCursor(Qt::PointingHandCursor);
    // The labels draw in the window text colour, not the button text one.
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = layout::column(this, 6, QMargins(16, 16, 16, 16));
    m_title = layout::text(title, Theme::font(TextStyle::headline), Theme::label());
    m_subtitle = layout::wrappingText(subtitle, Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
    for (QLabel* label : {m_title, m_subtitle}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    // paintEvent never draws this text; it gives the button a name for accessibility tools.
    setText(title);
    // Runs after both labels exist, because setSelected recolours them.
    setSelected(isSelected);
    connect(this, &QAbstractButton::clicked, this, [onSelect = std::move(onSelect)] {
        if (onSelect)
            onSelect();
    });
}

void SurveyChoiceCard::setSelected(bool selected)
{
    m_isSelected = selected;
    layout::setTextColor(m_title, selected ? Theme::white() : Theme::label());
    layout::setTextColor(m_subtitle, selected ? Theme::withOpacity(Theme::white(), 0.9) : Theme::secondaryLabel());
    update();
}

QString SurveyChoiceCard::title() const
{
    return m_title->text();
}

QString SurveyChoiceCard::subtitle() const
{
    return m_subtitle->text();
}

QSize SurveyChoiceCard::sizeHint() const
{
    return layout()->sizeHint();
}

QSize SurveyChoiceCard::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void SurveyChoiceCard::paintEvent(QPaintEvent*)
{
    paintSurveyCard(this, m_isSelected);
}

} // namespace cardora
