/*
 * Fills a free-standing content widget from top to bottom with heading, button and note, then
 * wraps it in a scroll area that takes up the page. The page stores nothing: the button is wired
 * straight to the model, which does the opening.
 */
#include "settings/FeedbackPage.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsViewModel.h"

namespace cardora {

FeedbackPage::FeedbackPage(SettingsViewModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("feedbackPage"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 24, QMargins(0, 0, 0, 48));

    // This layout has no parent widget yet. The labels added to it get their parent when the
    // layout joins the content column below, so the addLayout call must not be dropped.
    auto* heading = layout::column(nullptr, 12, QMargins(0, 48, 0, 0));
    QLabel* title = layout::wrappingText(QStringLiteral("We Want Your Feedback"),
                                         Theme::font(TextStyle::largeTitle, QFont::Bold), Theme::label(), nullptr,
                                         Qt::AlignHCenter);
    title->setObjectName(QStringLiteral("feedbackTitle"));
    heading->addWidget(title);
    QLabel* subtitle = layout::wrappingText(
        QStringLiteral("Help us prioritize new features and squash bugs. If you notice issues or have suggestions for "
                       "Cardora, please let us know."),
        Theme::font(TextStyle::body), Theme::secondaryLabel(), nullptr, Qt::AlignHCenter);
    subtitle->setObjectName(QStringLiteral("feedbackSubtitle"));
    // The side margins sit on the label itself, so only the subtitle wraps earlier; the title
    // keeps the full column width.
    subtitle->setContentsMargins(32, 0, 32, 0);
    heading->addWidget(subtitle);
    column->addLayout(heading);

    auto* button = new ChromelessButton(QStringLiteral("Leave Feedback"));
    button->setObjectName(QStringLiteral("leaveFeedbackButton"));
    button->setSymbol(QStringLiteral("paperplane.fill"));
    button->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    button->setForeground(Theme::white());
    button->setFill(Theme::accent());
    button->setPadding(QMargins(32, 14, 32, 14));
    button->setSpacing(8);
    button->setRadius(14);
    // The alignment keeps the button at its preferred width; without it the column would offer it
    // the full width.
    column->addWidget(button, 0, Qt::AlignHCenter);
    // The model must exist when the page is built. Qt drops the connection when either the button
    // or the model is destroyed, so no disconnect is needed.
    connect(button, &QAbstractButton::clicked, &model, &SettingsViewModel::openFeedbackBoard);

    QLabel* note = layout::wrappingText(QStringLiteral("Opens the feedback board in your browser."),
                                        Theme::font(TextStyle::footnote), Theme::secondaryLabel(), nullptr,
                                        Qt::AlignHCenter);
    note->setObjectName(QStringLiteral("feedbackNote"));
    column->addWidget(note);
    column->addStretch(1);
    layout::column(this, 0)->addWidget(settingsparts::scrolled(content, QStringLiteral("feedbackScroll")));
}

} // namespace cardora
