/*
 * Fills the left of a panel's header row and prepares its close button, leaving the button's
 * placement and click handler to the caller.
 */
#include "deck_config/PanelChrome.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/Theme.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

namespace cardora::panelchrome {

namespace {
const QString kIconPath = QStringLiteral(":/MenuBarIcon.svg");
}

ChromelessButton* addHeader(QHBoxLayout* row, const QString& title)
{
    if (QFile::exists(kIconPath)) {
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("panelIcon"));
        icon->setPixmap(QIcon(kIconPath).pixmap(QSize(18, 18)));
        icon->setFixedSize(18, 18);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    QLabel* heading = layout::text(title, Theme::font(TextStyle::headline), Theme::label());
    heading->setObjectName(QStringLiteral("panelTitle"));
    row->addWidget(heading, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so whatever the caller adds next sits at the right edge.
    row->addStretch();
    // The button has no parent yet; it gets one when the caller adds it to a layout that belongs
    // to a widget.
    auto* close = new ChromelessButton;
    close->setSymbol(QStringLiteral("xmark.circle.fill"));
    close->setSymbolPixelSize(20);
    close->setForeground(Theme::secondaryLabel());
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("Close"));
    return close;
}

} // namespace cardora::panelchrome
