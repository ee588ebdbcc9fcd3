/*
 * Lays out a scrolled guide from a list of groups: a group becomes a title, an optional
 * description and a column of cards, and a card may carry a note. Everything is built once in the
 * constructor. The one part that stays active is the bar beside a note: it belongs to no layout,
 * so the page filters the note's events and eventFilter() moves the bar along.
 */
#include "settings/CardTypesPage.h"

#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "settings/SettingsPageParts.h"

#include <QEvent>

namespace cardora {

CardTypesPage::CardTypesPage(const QList<SettingsCardTypeGroup>& groups, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cardTypesPage"));
    auto* content = new QWidget;
    auto* column = settingsparts::pageColumn(content);
    column->addWidget(settingsparts::pageHeader(
        QStringLiteral("Card Types & Requirements"),
        QStringLiteral("Cardora supports multiple card flows. Each group below lists when the card type is available "
                       "and how to trigger it.")));
    for (const SettingsCardTypeGroup& group : groups) {
        auto* block = layout::column(nullptr, 12, QMargins(32, 0, 32, 0));
        QLabel* title = layout::wrappingText(group.title, Theme::font(TextStyle::title2, QFont::DemiBold), Theme::label());
        title->setObjectName(QStringLiteral("cardTypeGroupTitle"));
        block->addWidget(title);
        // A group without a description gets no empty label, which would leave a doubled gap above
        // the cards.
        if (group.description) {
            QLabel* description =
                layout::wrappingText(*group.description, Theme::font(TextStyle::body), Theme::secondaryLabel());
            description->setObjectName(QStringLiteral("cardTypeGroupDescription"));
            block->addWidget(description);
        }
        auto* cards = layout::column(nullptr, 12);
        for (const SettingsCardTypeCopy& item : group.items) {
            QVBoxLayout* inner = nullptr;
            RoundedBox* card = settingsparts::card(16, 12, 0.2, 8, &inner);
            card->setObjectName(QStringLiteral("cardTypeCard:") + item.title);
            inner->addWidget(layout::wrappingText(item.title, Theme::font(TextStyle::headline), Theme::label()));
            inner->addWidget(layout::wrappingText(item.description, Theme::font(TextStyle::body), Theme::secondaryLabel()));
            if (item.note) {
                // The note stands 12 in from the content edge, a thin blue bar
                // beside it in the card's inner margin.
                auto* note = new QWidget;
                note->setObjectName(QStringLiteral("cardTypeNote"));
                auto* noteRow = layout::row(note, 0, QMargins(12, 0, 0, 0));
                QLabel* text = layout::wrappingText(*item.note, Theme::font(TextStyle::callout), Theme::secondaryLabel());
                noteRow->addWidget(text);
                // A child of the card and not of the note, because it stands left of the note and
                // a child would be clipped to the note's own area.
                auto* bar = new QWidget(card);
                bar->setObjectName(QStringLiteral("cardTypeNoteBar"));
                // A plain child widget does not paint its palette's Window colour unless this is
                // set.
                bar->setAutoFillBackground(true);
                QPalette palette = bar->palette();
                palette.setColor(QPalette::Window, Theme::withOpacity(Theme::blue(), 0.2));
                bar->setPalette(palette);
                // Filter and property are both in place before the note joins the layout, so its
                // first placement already moves the bar.
                note->installEventFilter(this);
                note->setProperty("noteBar", QVariant::fromValue<QObject*>(bar));
                inner->addWidget(note);
            }
            cards->addWidget(card);
        }
        block->addLayout(cards);
        column->addLayout(block);
    }
    column->addStretch(1);
    layout::column(this, 0)->addWidget(settingsparts::scrolled(content, QStringLiteral("cardTypesScroll")));
}

} // namespace cardora

namespace cardora {

// The bar takes the note's position as it is, which holds while both have the same parent. A note
// at x 16 puts the bar at 4, 2 wide.
bool CardTypesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        auto* note = qobject_cast<QWidget*>(watched);
        auto* bar = note ? qobject_cast<QWidget*>(note->property("noteBar").value<QObject*>()) : nullptr;
        if (bar)
            bar->setGeometry(note->x() - 12, note->y(), 2, note->height());
    }
    // The base class does not consume the event, so the note still handles its own move or resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace cardora
