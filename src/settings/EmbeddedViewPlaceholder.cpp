/*
 * Builds the whole view once in its constructor: a column with a wrapped title, a wrapped
 * explanation and a row of buttons, one per action. No pointers are kept afterwards; the layouts
 * hold the widgets, and a click runs the caller's callback directly.
 */
#include "settings/EmbeddedViewPlaceholder.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"

namespace cardora {

EmbeddedViewPlaceholder::EmbeddedViewPlaceholder(const QString& title, const QString& explanation,
                                                 const QList<Action>& actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("embeddedViewPlaceholder"));
    // A plain QWidget paints no background of its own. The fill flag and the palette's Window
    // colour work together here, so dropping either loses the intended backdrop.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::windowBackground());
    setPalette(colours);
    auto* column = layout::column(this, 16, QMargins(32, 32, 32, 32));
    QLabel* heading = layout::wrappingText(title, Theme::font(TextStyle::title2, QFont::DemiBold), Theme::label());
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    column->addWidget(heading);
    QLabel* text = layout::wrappingText(explanation, Theme::font(TextStyle::body), Theme::secondaryLabel());
    text->setObjectName(QStringLiteral("placeholderText"));
    column->addWidget(text);
    column->addStretch(1);
    auto* buttons = layout::row(nullptr, 12);
    buttons->addStretch(1);
    for (const Action& action : actions) {
        auto* button = new ChromelessButton(action.first);
        // The label is part of the object name, so two actions with the same label would also
        // share a name.
        button->setObjectName(QStringLiteral("placeholderButton:") + action.first);
        button->setFont(Theme::font(TextStyle::body, QFont::Medium));
        button->setForeground(Theme::white());
        button->setFill(Theme::accent());
        button->setRadius(10);
        button->setPadding(QMargins(18, 8, 18, 8));
        // The connection holds its own copy of the callback, so the list may go away after
        // construction. With this as the context, the connection ends with the placeholder.
        connect(button, &QAbstractButton::clicked, this, action.second);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}

} // namespace cardora
