/*
 * Makes a clickable row out of a name label and a check mark, with the button itself painting
 * nothing. Both children let the mouse through, so clicks land on the button, and setSelected is
 * the one place that switches font, colour and check mark together.
 */
#include "controls/DeckRowButton.h"

#include "controls/Symbols.h"
#include "controls/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace cardora {

DeckRowButton::DeckRowButton(const QString& name, QWidget* parent)
    : QAbstractButton(parent),
      m_name(new QLabel(name, this)),
      m_checkmark(new SymbolLabel(QStringLiteral("checkmark"), 11, Theme::blue(), this))
{
    // Never painted, as paintEvent is empty, but it gives the button a text for assistive
    // technology.
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_name->setObjectName(QStringLiteral("deckRowName"));
    m_name->setTextFormat(Qt::PlainText);
    // Inside a button a label would draw in the button-text role.
    m_name->setForegroundRole(QPalette::WindowText);
    // Without this the label would be the widget under the mouse instead of the button.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_checkmark->setObjectName(QStringLiteral("deckRowCheckmark"));
    m_checkmark->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_name, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(m_checkmark, 0, Qt::AlignVCenter);

    m_selected = true; // so the first call applies the unselected look
    setSelected(false);
}

void DeckRowButton::setSelected(bool selected)
{
    // Skips setting font and palette again when a new selection leaves this row as it was.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_name->setFont(Theme::systemFont(13, selected ? QFont::DemiBold : QFont::Normal));
    QPalette colours = m_name->palette();
    colours.setColor(QPalette::WindowText, selected ? Theme::blue() : Theme::label());
    m_name->setPalette(colours);
    // A hidden check mark takes no room in the layout; the stretch absorbs the difference, so the
    // name stays at the left.
    m_checkmark->setVisible(selected);
}

void DeckRowButton::paintEvent(QPaintEvent*)
{
    // Plain button: the labels draw themselves, the row draws the fill.
}

} // namespace cardora
