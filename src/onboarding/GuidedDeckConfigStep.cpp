/*
 * Lays out a static announcement in the constructor: a centred header, a divider and a tinted
 * panel with two paragraphs and four bullets, all inside a vertical scroll view. Nothing is
 * connected to a signal, so the page stays as built. The bindings are moved into members and not
 * read or written here.
 */
#include "onboarding/GuidedDeckConfigStep.h"

#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"

namespace cardora {

GuidedDeckConfigStep::GuidedDeckConfigStep(OnboardingViewModel&, Binding<std::optional<QString>> selectedDeckForConfig,
                                           Binding<std::optional<DeckConfiguration>> deckConfiguration,
                                           QWidget* parent)
    : QWidget(parent)
    , m_selectedDeckForConfig(std::move(selectedDeckForConfig))
    , m_deckConfiguration(std::move(deckConfiguration))
{
    setObjectName(QStringLiteral("guidedDeckConfigStep"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 24, QMargins(24, 24, 24, 24));

    // Built without a parent: addLayout further down gives the layout its owner and reparents the
    // widgets already in it to content. Its top margin of 20 adds to the column's 24, so the
    // symbol starts 44 below the content's edge.
    auto* header = layout::column(nullptr, 12, QMargins(0, 20, 0, 0));
    header->addWidget(new SymbolLabel(QStringLiteral("square.stack.3d.up.fill"), 48, Theme::blue()), 0,
                      Qt::AlignHCenter);
    QLabel* title = layout::text(QStringLiteral("Configure Your Deck"), Theme::font(TextStyle::title, QFont::Bold),
                                 Theme::label());
    title->setObjectName(QStringLiteral("deckConfigTitle"));
    header->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* subtitle = layout::wrappingText(QStringLiteral("Let's set up AI for your first deck"),
                                            Theme::font(TextStyle::body), Theme::secondaryLabel(), nullptr,
                                            Qt::AlignHCenter);
    subtitle->setObjectName(QStringLiteral("deckConfigSubtitle"));
    header->addWidget(subtitle);
    column->addLayout(header);

    // The margins of 8 add to the column's spacing of 24, leaving 32 above and below the line.
    auto* dividerRow = layout::column(nullptr, 0, QMargins(0, 8, 0, 8));
    dividerRow->addWidget(layout::divider());
    column->addLayout(dividerRow);

    auto* panel = new RoundedBox;
    panel->setObjectName(QStringLiteral("deckConfigPanel"));
    panel->setFill(Theme::withOpacity(Theme::blue(), 0.1));
    panel->setRadius(12);
    auto* rows = layout::column(panel, 12, QMargins(16, 16, 16, 16));
    for (const QString& text :
         {QStringLiteral("We'll guide you through configuring your first deck's AI settings."),
          QStringLiteral("When you click Continue, the Settings window will open. Follow the guided popups to:")}) {
        QLabel* line = layout::wrappingText(text, Theme::font(TextStyle::body), Theme::secondaryLabel());
        // Both paragraphs get this same name, so a lookup by name must collect all matches, not
        // expect one.
        line->setObjectName(QStringLiteral("panelText"));
        rows->addWidget(line);
    }
    // The 8 here and the panel's own 16 indent the bullets 24 from the panel's left edge.
    auto* bullets = layout::column(nullptr, 8, QMargins(8, 0, 0, 0));
    for (const QString& text : {QStringLiteral("Select a deck to configure"), QStringLiteral("Add a custom AI prompt"),
                                QStringLiteral("Create a sample flashcard"), QStringLiteral("Save your configuration")}) {
        auto* bullet = layout::row(nullptr, 8);
        bullet->addWidget(layout::text(QStringLiteral("•"), Theme::font(TextStyle::body), Theme::secondaryLabel()));
        QLabel* label = layout::text(text, Theme::font(TextStyle::body), Theme::secondaryLabel());
        label->setObjectName(QStringLiteral("bulletText"));
        bullet->addWidget(label);
        bullet->addStretch(1);
        bullets->addLayout(bullet);
    }
    rows->addLayout(bullets);
    column->addWidget(panel);
    // Any spare height goes below the panel instead of spreading the sections apart.
    column->addStretch(1);
    column->addSpacing(20);

    layout::column(this, 0)->addWidget(layout::verticalScroll(content, true));
}

} // namespace cardora
