/*
 * Lays out a symbol and a wrapping text side by side, both aligned to the top so the symbol stays
 * by the first line.
 */
#include "onboarding/TipRow.h"

#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"

namespace cardora {

TipRow::TipRow(const QString& icon, const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tipRow"));
    auto* row = layout::row(this, 12);
    auto* symbol = new SymbolLabel(icon, 16, colorFromHex(QStringLiteral("1f2937")));
    auto* symbolFrame = layout::container();
    // The fixed slot makes the text start 36 from the row's content edge (24 plus the 12 spacing),
    // whatever the symbol's width.
    symbolFrame->setFixedWidth(24);
    layout::row(symbolFrame, 0)->addWidget(symbol, 0, Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(symbolFrame, 0, Qt::AlignTop);
    row->addWidget(layout::wrappingText(text, Theme::font(TextStyle::subheadline), Theme::secondaryLabel()), 1,
                   Qt::AlignTop);
}

} // namespace cardora
