/*
 * Lays out a symbol beside a title and a description, with the text taking the width that remains.
 */
#include "onboarding/OnboardingFeatureRow.h"

#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"

namespace cardora {

OnboardingFeatureRow::OnboardingFeatureRow(const QString& icon, const QString& title, const QString& description,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("featureRow"));
    auto* row = layout::row(this, 16);
    auto* symbol = new SymbolLabel(icon, 24, colorFromHex(QStringLiteral("1f2937")));
    auto* symbolFrame = layout::container();
    // The symbol sits centred in a frame of fixed width, so the texts of stacked rows line up
    // however wide each symbol is: they start 40 + 16 = 56 pixels from the frame's left edge.
    symbolFrame->setFixedWidth(40);
    layout::row(symbolFrame, 0)->addWidget(symbol, 0, Qt::AlignCenter);
    row->addWidget(symbolFrame);
    auto* texts = layout::container();
    auto* column = layout::column(texts, 4);
    column->addWidget(layout::text(title, Theme::font(TextStyle::headline), Theme::label()));
    column->addWidget(layout::text(description, Theme::font(TextStyle::subheadline), Theme::secondaryLabel()));
    row->addWidget(texts, 1);
}

} // namespace cardora
