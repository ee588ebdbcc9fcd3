/*
 * Builds a static settings page once, in the constructor: an identity block, a card with the
 * description and feature rows, the credits and a website button, stacked in one scrolled column.
 * Texts come from the settings copy and the version from the model, which is not kept; after
 * construction the click connection is the page's remaining link to it.
 */
#include "settings/AboutPage.h"

#include "base/LinuxTexts.h"
#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/WebLinks.h"
#include "settings/SettingsCopy.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsViewModel.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

namespace cardora {

namespace {

// The application icon, clipped to continuous corners; null without one.
QPixmap appIcon()
{
    const QString path = QStringLiteral(":/AppIcon.png");
    // Without the resource the null pixmap tells the constructor to leave the icon label out.
    if (!QFile::exists(path))
        return {};
    // Ignoring the aspect ratio makes the result exactly 80 by 80, so it covers the canvas below
    // whatever the shape of the source.
    const QPixmap source = QPixmap(path).scaled(80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap clipped(80, 80);
    clipped.fill(Qt::transparent);
    QPainter painter(&clipped);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 80, 80), 16, 16);
    // The clip has to be set before drawing; the corners outside it keep the transparent fill.
    painter.setClipPath(shape);
    painter.drawPixmap(0, 0, source);
    return clipped;
}

} // namespace

AboutPage::AboutPage(SettingsViewModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutPage"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 28, QMargins(32, 0, 32, 40));

    // This column has no widget of its own. Its labels get their parent when addLayout below joins
    // it to the page's column.
    auto* identity = layout::column(nullptr, 12, QMargins(0, 36, 0, 0));
    const QPixmap icon = appIcon();
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel;
        iconLabel->setObjectName(QStringLiteral("appIcon"));
        iconLabel->setPixmap(icon);
        identity->addWidget(iconLabel, 0, Qt::AlignHCenter);
    }
    QLabel* name = layout::text(QStringLiteral("Cardora"), Theme::font(TextStyle::largeTitle, QFont::Bold), Theme::label());
    name->setObjectName(QStringLiteral("appName"));
    identity->addWidget(name, 0, Qt::AlignHCenter);
    QLabel* version = layout::text(QStringLiteral("Version ") + model.appVersionText(), Theme::font(TextStyle::caption),
                                   Theme::secondaryLabel());
    version->setObjectName(QStringLiteral("versionLine"));
    identity->addWidget(version, 0, Qt::AlignHCenter);
    column->addLayout(identity);

    // Set by card() to the column inside the card; the card's content is added there, not to the
    // card itself.
    QVBoxLayout* about = nullptr;
    RoundedBox* card = settingsparts::card(24, 16, 0.15, 16, &about);
    card->setObjectName(QStringLiteral("aboutCard"));
    about->addWidget(layout::text(QStringLiteral("About"), Theme::font(TextStyle::headline), Theme::secondaryLabel()));
    QLabel* description = layout::wrappingText(texts::aboutDescription, Theme::font(TextStyle::body), Theme::secondaryLabel());
    description->setObjectName(QStringLiteral("aboutDescription"));
    about->addWidget(description);
    auto* features = layout::column(nullptr, 10);
    for (const SettingsAboutFeature& feature : settingscopy::aboutFeatures()) {
        auto* row = layout::row(nullptr, 10);
        auto* symbol = new SymbolLabel(feature.icon, Theme::pixelSize(TextStyle::body) + 2, Theme::blue());
        // The fixed width lines up the feature texts however wide each symbol is: 16 for the
        // symbol plus the row's spacing of 10 starts the text 26 pixels in.
        symbol->setFixedWidth(16);
        row->addWidget(symbol, 0, Qt::AlignTop);
        QLabel* text = layout::wrappingText(feature.text, Theme::font(TextStyle::body), Theme::label());
        text->setObjectName(QStringLiteral("aboutFeature"));
        // The stretch gives the text the rest of the row, which is the width it wraps to.
        row->addWidget(text, 1);
        features->addLayout(row);
    }
    about->addLayout(features);
    column->addWidget(card);

    // These side margins add to the page column's own 32, so the credits sit 64 pixels from the
    // content's edge, while the card sits at 32.
    auto* credits = layout::column(nullptr, 12, QMargins(32, 0, 32, 0));
    credits->addWidget(layout::text(QStringLiteral("Credits"), Theme::font(TextStyle::headline), Theme::secondaryLabel()));
    for (const QString& line : settingscopy::creditLines()) {
        QLabel* text = layout::wrappingText(line, Theme::font(TextStyle::body), Theme::label());
        text->setObjectName(QStringLiteral("creditLine"));
        credits->addWidget(text);
    }
    column->addLayout(credits);

    auto* website = new ChromelessButton(weblinks::productDomain);
    website->setObjectName(QStringLiteral("websiteButton"));
    website->setSymbol(QStringLiteral("link"));
    website->setFont(Theme::font(TextStyle::subheadline, QFont::DemiBold));
    website->setForeground(Theme::white());
    website->setFill(Theme::accent());
    website->setPadding(QMargins(24, 10, 24, 10));
    website->setSpacing(8);
    website->setRadius(16);
    connect(website, &QAbstractButton::clicked, &model, &SettingsViewModel::openProductWebsite);
    column->addWidget(website, 0, Qt::AlignHCenter);
    // Takes up spare height in a tall window, so the blocks above stay together at the top.
    column->addStretch(1);
    // The content widget has had no parent until now; it is handed over here, once complete.
    layout::column(this, 0)->addWidget(settingsparts::scrolled(content, QStringLiteral("aboutScroll")));
}

} // namespace cardora
