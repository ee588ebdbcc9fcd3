/*
 * Builds a static page once, in the constructor: badge, heading, tips card and closing line go
 * into one column, and nothing here reacts to input or changes later. Two small widgets paint
 * themselves, while the layouts around them supply their outer space. Plain containers add margins
 * where a section needs more room than the column's spacing gives.
 */
#include "onboarding/CompletionStep.h"

#include "base/LinuxTexts.h"
#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "onboarding/TipRow.h"

#include <QPainter>

namespace cardora {

namespace {

// Two green rings behind a large check mark.
class CompletionBadge : public QWidget {
public:
    explicit CompletionBadge(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("completionBadge"));
        // The outer ring's radius of 70 needs 140 pixels, so the size is fixed to fit it; the
        // radii and the check mark's position below count on it.
        setFixedSize(140, 140);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The floating-point centre of the 140 box is (70, 70); QRect::center() would round to
        // (69, 69) and shift the rings by a pixel.
        const QPointF centre = QRectF(rect()).center();
        painter.setBrush(Theme::withOpacity(Theme::green(), 0.1));
        painter.drawEllipse(centre, 70, 70);
        // Drawn over the first disc, so the two tints add up: inside, 1 - 0.9 * 0.8 = 0.28 of the
        // green covers the background, in the outer ring only 0.1.
        painter.setBrush(Theme::withOpacity(Theme::green(), 0.2));
        painter.drawEllipse(centre, 60, 60);
        // Centred by hand: (140 - 100) / 2 = 20 on each side, so a new side needs a new offset.
        const int side = 100;
        painter.drawPixmap(QRect(20, 20, side, side), Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), side,
                                                                     Theme::green(), devicePixelRatioF()));
    }
};

// The tips' card on the text background with rounded corners.
class TipsCard : public QWidget {
public:
    explicit TipsCard(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("quickTips")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::textBackground());
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

CompletionStep::CompletionStep(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("completionStep"));
    auto* column = layout::column(this, 32);
    // This stretch and the one after the tips share the spare height equally, which centres the
    // main block and leaves the closing line at the bottom.
    column->addStretch(1);

    auto* badge = layout::container();
    // The 16 below the badge adds to the column's spacing of 32, so the heading starts 48 lower.
    layout::column(badge, 0, QMargins(0, 0, 0, 16))->addWidget(new CompletionBadge, 0, Qt::AlignHCenter);
    column->addWidget(badge, 0, Qt::AlignHCenter);

    auto* heading = layout::container();
    auto* headingColumn = layout::column(heading, 16, QMargins(60, 0, 60, 0));
    auto* titleLabel = layout::text(title, Theme::systemFont(36, QFont::Bold), Theme::label());
    titleLabel->setObjectName(QStringLiteral("completionTitle"));
    headingColumn->addWidget(titleLabel, 0, Qt::AlignHCenter);
    headingColumn->addWidget(layout::wrappingText(
        QStringLiteral("Cardora is ready to help you create flashcards faster than ever"),
        Theme::font(TextStyle::title3), Theme::secondaryLabel(), nullptr, Qt::AlignHCenter));
    column->addWidget(heading);

    // The card paints its whole rectangle, so the 80 at the sides must come from a container
    // around it; margins in the card's own layout would only add padding inside the painted area.
    auto* tipsInset = layout::container();
    auto* tipsCard = new TipsCard;
    layout::column(tipsInset, 0, QMargins(80, 0, 80, 0))->addWidget(tipsCard);
    auto* tips = layout::column(tipsCard, 16, QMargins(20, 20, 20, 20));
    auto* tipsHeader = layout::row(nullptr, 8);
    tipsHeader->addWidget(new SymbolLabel(QStringLiteral("lightbulb.fill"), Theme::pixelSize(TextStyle::headline),
                                          Theme::yellow()));
    tipsHeader->addWidget(
        layout::text(QStringLiteral("Quick Tips"), Theme::font(TextStyle::headline, QFont::DemiBold), Theme::label()));
    tipsHeader->addStretch(1);
    tips->addLayout(tipsHeader);
    auto* tipRows = layout::column(nullptr, 12);
    tipRows->addWidget(new TipRow(QStringLiteral("keyboard"), texts::onboardingShortcutTip));
    tipRows->addWidget(new TipRow(QStringLiteral("gearshape"), QStringLiteral("Customize AI for each deck in Settings")));
    tipRows->addWidget(new TipRow(QStringLiteral("arrow.clockwise"),
                                  QStringLiteral("Use the regenerate button to try different card styles")));
    tips->addLayout(tipRows);
    column->addWidget(tipsInset);

    column->addStretch(1);

    auto* closing = layout::container();
    auto* closingRow = layout::row(closing, 8, QMargins(0, 0, 0, 20));
    closingRow->addWidget(new SymbolLabel(QStringLiteral("sparkles"), Theme::pixelSize(TextStyle::headline),
                                          colorFromHex(QStringLiteral("1f2937"))));
    closingRow->addWidget(layout::text(QStringLiteral("Ready to create amazing flashcards!"),
                                       Theme::font(TextStyle::headline), Theme::label()));
    column->addWidget(closing, 0, Qt::AlignHCenter);
}

} // namespace cardora
