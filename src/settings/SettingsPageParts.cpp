/*
 * Builds the unparented widgets and columns the settings pages are put together from. Colours and
 * fonts come from Theme and the columns from the layout helpers; nothing is kept between calls, so
 * a caller owns what it gets until it goes into a parent or layout.
 */
#include "settings/SettingsPageParts.h"

#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Theme.h"

namespace cardora::settingsparts {

QVBoxLayout* pageColumn(QWidget* page)
{
    return layout::column(page, 24, QMargins(0, 0, 0, 32));
}

QWidget* pageHeader(const QString& title, const QString& subtitle, const QMargins& insets)
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("pageHeader"));
    auto* column = layout::column(header, 8, insets);
    QLabel* titleLabel = layout::text(title, Theme::font(TextStyle::largeTitle, QFont::Bold), Theme::label());
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    column->addWidget(titleLabel);
    QLabel* subtitleLabel = layout::wrappingText(subtitle, Theme::font(TextStyle::body), Theme::secondaryLabel());
    subtitleLabel->setObjectName(QStringLiteral("pageSubtitle"));
    column->addWidget(subtitleLabel);
    return header;
}

// The box comes back without a parent, and children go into its inner column rather than the box.
// A padding of 16, say, is used on all four sides.
RoundedBox* card(int padding, int radius, double outlineOpacity, int spacing, QVBoxLayout** column)
{
    auto* box = new RoundedBox;
    box->setFill(Theme::textBackground());
    box->setStroke(Theme::withOpacity(Theme::gray(), outlineOpacity), 1);
    box->setRadius(radius);
    QVBoxLayout* inner = layout::column(box, spacing, QMargins(padding, padding, padding, padding));
    // A caller with nothing to add later may pass null here.
    if (column)
        *column = inner;
    return box;
}

QWidget* scrolled(QWidget* content, const QString& objectName)
{
    QScrollArea* scroll = layout::verticalScroll(content, false);
    scroll->setObjectName(objectName);
    return scroll;
}

} // namespace cardora::settingsparts
