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
    symbol->setFixedWidth(40);
    symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = layout::container();
    auto* column = layout::column(texts, 4);
    column->addWidget(layout::text(title, Theme::font(TextStyle::headline), Theme::label()));
    column->addWidget(layout::wrappingText(description, Theme::font(TextStyle::subheadline), Theme::secondaryLabel()));
    row->addWidget(texts, 1, Qt::AlignVCenter);
}

} // namespace cardora
