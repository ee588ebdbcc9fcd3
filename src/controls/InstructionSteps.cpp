/*
 * Fills a rounded panel with one row per step, a numbered badge beside wrapping text, all built
 * once in the constructor.
 */
#include "controls/InstructionSteps.h"

#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/NumberBadge.h"

namespace cardora {

InstructionSteps::InstructionSteps(const QStringList& steps, QWidget* parent) : RoundedBox(parent), m_steps(steps)
{
    setObjectName(QStringLiteral("instructionSteps"));
    setFill(Theme::textBackground());
    setRadius(12);
    auto* rows = layout::column(this, 16, QMargins(24, 16, 24, 16));
    for (qsizetype index = 0; index < steps.size(); ++index) {
        // The row starts without an owner; addLayout below hands it to the column, which also
        // makes its widgets children of this panel.
        auto* row = layout::row(nullptr, 16);
        auto* badge = new NumberBadge(int(index) + 1, 32, Theme::systemFont(16, QFont::DemiBold),
                                      colorFromHex(QStringLiteral("1f2937")));
        badge->setObjectName(QStringLiteral("stepBadge"));
        row->addWidget(badge, 0, Qt::AlignTop);
        QLabel* text = layout::wrappingText(steps.at(index), Theme::font(TextStyle::body), Theme::label());
        text->setObjectName(QStringLiteral("stepText"));
        // Stretch 1 gives the text the width left beside the badge.
        row->addWidget(text, 1, Qt::AlignTop);
        rows->addLayout(row);
    }
}

} // namespace cardora
