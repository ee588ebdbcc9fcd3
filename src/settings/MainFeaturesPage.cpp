/*
 * Turns the given entries into outlined cards, two to a row, under a page header, and puts the
 * result in a scroll area. The entries are read only during construction, so showing a changed
 * list takes a new page.
 */
#include "settings/MainFeaturesPage.h"

#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "settings/SettingsPageParts.h"

#include <QGridLayout>

namespace cardora {

MainFeaturesPage::MainFeaturesPage(const QList<SettingsFeatureCopy>& entries, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainFeaturesPage"));
    auto* content = new QWidget;
    auto* column = settingsparts::pageColumn(content);
    column->addWidget(settingsparts::pageHeader(
        QStringLiteral("Main Features"),
        QStringLiteral("Everything you need to capture knowledge in seconds, personalize cards to your decks, and "
                       "keep studying uninterrupted.")));

    auto* grid = new QGridLayout;
    grid->setContentsMargins(32, 0, 32, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(16);
    for (int i = 0; i < entries.size(); ++i) {
        const SettingsFeatureCopy& entry = entries.at(i);
        // The outline frames the whole cell of at least 170; the fill lies
        // only behind the padded text.
        auto* frame = new RoundedBox;
        frame->setObjectName(QStringLiteral("featureCard:") + entry.title);
        frame->setStroke(Theme::withOpacity(Theme::gray(), 0.2), 1);
        frame->setRadius(16);
        frame->setMinimumHeight(170);
        // An explicit minimum replaces the one Qt would derive from the card's contents, so a card
        // can become narrow and let its texts wrap instead of forcing the page wider.
        frame->setMinimumWidth(10);
        auto* frameColumn = layout::column(frame, 0);
        auto* fill = new RoundedBox;
        fill->setFill(Theme::textBackground());
        fill->setRadius(16);
        auto* texts = layout::column(fill, 8, QMargins(16, 16, 16, 16));
        texts->addWidget(layout::wrappingText(entry.title, Theme::font(TextStyle::headline), Theme::label()));
        texts->addWidget(layout::wrappingText(entry.description, Theme::font(TextStyle::body), Theme::secondaryLabel()));
        frameColumn->addWidget(fill);
        // Takes up the height left when the text is shorter than the card, so the fill stays at
        // the top and is not stretched to the outline.
        frameColumn->addStretch(1);
        // Fills row by row: entry 3 goes to row 1, column 1. With five entries the last, index 4,
        // stands in row 2, column 0, with nothing beside it.
        grid->addWidget(frame, i / 2, i % 2);
    }
    // Equal stretch gives both columns the same share of spare width, whatever the length of their
    // texts.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch(1);
    layout::column(this, 0)->addWidget(settingsparts::scrolled(content, QStringLiteral("mainFeaturesScroll")));
}

} // namespace cardora
