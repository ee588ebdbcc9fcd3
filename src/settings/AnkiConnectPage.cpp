/*
 * Builds the whole page once in the constructor: a header, one card per entry of
 * settingscopy::instructionSteps(), a divider, and one button per entry of
 * settingscopy::helpLinks(). Texts, icons and addresses come from those two lists, so adding a
 * step or link needs no change here. A step with showsCode set also gets the row made by
 * codeRow(). Both kinds of button act through the SettingsViewModel passed by reference: Copy
 * calls copyAnkiConnectCode(), a help link calls openWebAddress().
 */
#include "settings/AnkiConnectPage.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/NumberBadge.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/WebLinks.h"
#include "settings/SettingsCopy.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsViewModel.h"

namespace cardora {

namespace {

QWidget* codeRow(SettingsViewModel& model)
{
    // Made without a parent; the constructor adds it to a card's layout, which takes it over.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("addonCodeRow"));
    // The left margin of 48 is the badge's 32 plus the 16 between badge and texts, so the code box
    // lines up with the step's text.
    auto* line = layout::row(row, 12, QMargins(48, 0, 0, 0));
    auto* codeBox = new RoundedBox;
    codeBox->setFill(Theme::withOpacity(Theme::blue(), 0.1));
    codeBox->setRadius(10);
    QLabel* code = layout::text(weblinks::ankiConnectAddonCode, Theme::monospacedFont(18, QFont::DemiBold), Theme::label());
    code->setObjectName(QStringLiteral("addonCode"));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout::row(codeBox, 0, QMargins(16, 12, 16, 12))->addWidget(code);
    line->addWidget(codeBox);

    auto* copy = new ChromelessButton(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("copyCodeButton"));
    copy->setSymbol(QStringLiteral("doc.on.doc"));
    copy->setFont(Theme::font(TextStyle::subheadline));
    copy->setForeground(Theme::blue());
    copy->setFill(Theme::withOpacity(Theme::blue(), 0.1));
    copy->setPadding(QMargins(14, 8, 14, 8));
    copy->setSpacing(6);
    copy->setRadius(10);
    // The model is the receiver, so Qt drops this connection if the model is destroyed before the
    // button.
    QObject::connect(copy, &QAbstractButton::clicked, &model, &SettingsViewModel::copyAnkiConnectCode);
    line->addWidget(copy);
    line->addStretch(1);
    return row;
}

} // namespace

AnkiConnectPage::AnkiConnectPage(SettingsViewModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ankiConnectPage"));
    auto* content = new QWidget;
    auto* column = settingsparts::pageColumn(content);
    column->addWidget(settingsparts::pageHeader(
        QStringLiteral("Connect to Anki"),
        QStringLiteral("Install the AnkiConnect add-on so Cardora can create cards directly in your decks.")));

    auto* steps = layout::column(nullptr, 20, QMargins(32, 0, 32, 0));
    for (const SettingsInstructionStep& step : settingscopy::instructionSteps()) {
        // Null until card() fills it with the layout for the card's contents; everything belonging
        // to the step goes in through it.
        QVBoxLayout* inner = nullptr;
        RoundedBox* card = settingsparts::card(18, 16, 0.15, 12, &inner);
        // Only the card's name carries the number, such as stepCard:1. Badge, title and
        // description have the same names in each card, so look them up from their card.
        card->setObjectName(QStringLiteral("stepCard:%1").arg(step.number));
        auto* top = layout::row(nullptr, 16);
        auto* badge = new NumberBadge(step.number, 32, Theme::systemFont(16, QFont::Bold));
        badge->setObjectName(QStringLiteral("stepBadge"));
        // Top alignment keeps the badge beside the title when the description wraps over several
        // lines.
        top->addWidget(badge, 0, Qt::AlignTop);
        auto* texts = layout::column(nullptr, 8);
        auto* titleLine = layout::row(nullptr, 8);
        titleLine->addWidget(new SymbolLabel(step.icon, Theme::pixelSize(TextStyle::headline) + 2, Theme::blue()));
        QLabel* title = layout::text(step.title, Theme::font(TextStyle::headline), Theme::label());
        title->setObjectName(QStringLiteral("stepTitle"));
        titleLine->addWidget(title);
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        QLabel* description = layout::wrappingText(step.description, Theme::font(TextStyle::body), Theme::secondaryLabel());
        description->setObjectName(QStringLiteral("stepDescription"));
        texts->addWidget(description);
        top->addLayout(texts, 1);
        inner->addLayout(top);
        // The code row goes below the badge and texts, not inside the text column, which is why it
        // brings its own indent.
        if (step.showsCode)
            inner->addWidget(codeRow(model));
        steps->addWidget(card);
    }
    column->addLayout(steps);

    auto* dividerRow = layout::row(nullptr, 0, QMargins(32, 0, 32, 0));
    dividerRow->addWidget(layout::divider());
    column->addLayout(dividerRow);

    auto* help = layout::column(nullptr, 12, QMargins(32, 0, 32, 0));
    help->addWidget(layout::text(QStringLiteral("Need Help?"), Theme::font(TextStyle::headline), Theme::secondaryLabel()));
    for (const SettingsHelpLink& link : settingscopy::helpLinks()) {
        auto* button = new ChromelessButton(link.label);
        button->setObjectName(QStringLiteral("helpLink:") + link.label);
        button->setSymbol(QStringLiteral("link"));
        button->setFont(Theme::font(TextStyle::subheadline));
        button->setForeground(Theme::label());
        button->setSpacing(8);
        // Copied by value, since the click comes long after the loop's reference has ended. The
        // model is captured by reference and must outlive the buttons.
        const QString url = link.url;
        connect(button, &QAbstractButton::clicked, this, [&model, url] { model.openWebAddress(url); });
        help->addWidget(button, 0, Qt::AlignLeft);
    }
    column->addLayout(help);
    // Takes up the spare height, so a tall window does not spread the sections apart.
    column->addStretch(1);
    layout::column(this, 0)->addWidget(settingsparts::scrolled(content, QStringLiteral("ankiConnectScroll")));
}

} // namespace cardora
