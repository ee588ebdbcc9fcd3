/*
 * Stacks a bold question title, a wrapping subtitle and a grid of ready-made widgets, all in the
 * constructor. Adding the widgets to the layout makes them children of the section, so they are
 * destroyed with it.
 */
#include "onboarding/SurveyQuestionSection.h"

#include "controls/Layout.h"

#include <QGridLayout>

namespace cardora {

SurveyQuestionSection::SurveyQuestionSection(const QString& title, const QString& subtitle, int columns,
                                             const QList<QWidget*>& content, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("surveyQuestionSection"));
    auto* column = layout::column(this, 16);
    auto* heading = layout::column(nullptr, 4);
    auto* titleLabel = layout::wrappingText(title, Theme::font(TextStyle::headline, QFont::Bold), Theme::label());
    titleLabel->setObjectName(QStringLiteral("surveyQuestion"));
    heading->addWidget(titleLabel);
    auto* subtitleLabel = layout::wrappingText(subtitle, Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
    subtitleLabel->setObjectName(QStringLiteral("surveyQuestionSubtitle"));
    heading->addWidget(subtitleLabel);
    column->addLayout(heading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Cards fill the grid row by row: with 2 columns, index 3 lands in row 1, column 1. The column
    // count must be at least 1, since it is the divisor.
    for (int i = 0; i < content.size(); ++i)
        grid->addWidget(content[i], i / columns, i % columns);
    // Equal stretch shares spare width evenly between the columns.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
}

} // namespace cardora
