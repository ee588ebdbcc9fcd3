/*
 * Dims the window and lays one callout per hint beside the sidebar, in two staggered columns, with
 * a single button near the bottom. The constructor builds the callouts once from the configuration
 * and tags each with its row; every resize reads that tag back and asks the static placement
 * functions for the centre, because no layout manages these children. The button only runs the
 * configuration's callback, so taking the overlay off the screen is up to whoever supplied it.
 */
#include "settings/SettingsHintsOverlay.h"

#include "controls/ChromelessButton.h"
#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace cardora {

// The row numbers have to follow the order of the sidebar's rows: a callout's height on screen is
// computed from its number and these measurements, not from the sidebar's widgets. A change to the
// sidebar's width, row height or order needs the same change here.
SettingsHintsOverlay::Configuration SettingsHintsOverlay::standardHints(std::function<void()> onDismiss)
{
    Configuration configuration;
    configuration.onDismiss = std::move(onDismiss);
    configuration.sidebarWidth = 200;
    configuration.calloutWidth = 240;
    configuration.rowHeight = 44;
    configuration.rowSpacing = 4;
    configuration.topInset = 82;
    configuration.calloutSpacing = 12;
    // The id is given explicitly because the aggregate is filled in member order and the id comes
    // first.
    const auto hint = [](const char* icon, const char* title, const char* message, int row) {
        return Hint{QUuid::createUuid(), QString::fromUtf8(icon), QString::fromUtf8(title), QString::fromUtf8(message),
                    row};
    };
    configuration.hints = {
        hint("square.stack.3d.up.fill", "Deck Configuration", "Customize AI prompts and sample cards per deck.", 0),
        hint("rectangle.3.group.fill", "Card Types", "Preview every AI-supported card type and their shortcuts.", 1),
        hint("square.and.arrow.down.fill", "Import from Quizlet", "Convert Quizlet sets into ready-to-review Anki decks.",
             2),
        hint("brain.head.profile", "Main Features", "Review shortcuts, regeneration tips, and workflow walkthroughs.", 3),
        hint("bubble.left.and.bubble.right.fill", "Feedback", "Send bug reports or feature ideas directly to the team.",
             4),
        hint("person.crop.circle.fill", "Account", "Sign in or out and see the profile of your Cardora account.", 5),
        hint("link.circle.fill", "Connect to Anki", "Verify AnkiConnect, run diagnostics, or reinstall the add-on.", 6),
        hint("info.circle.fill", "About Cardora", "See the current version and credits.", 7),
    };
    return configuration;
}

// Even rows take the left column and odd rows the right one. Neighbours within a column are thus
// two rows apart, 96 with the standard values instead of 48, which leaves room for callouts taller
// than a sidebar row.
QPointF SettingsHintsOverlay::calloutCenter(const Configuration& c, int rowIndex, const QSizeF& area)
{
    const double left = c.sidebarWidth + c.calloutSpacing + c.calloutWidth / 2;
    // The right column normally stands one spacing past the left one, but is pulled in to keep
    // that spacing from the area's right edge. With the standard values its centre is 584 in an
    // area 900 wide, and 568 in one 700 wide; the limit takes effect below 716.
    const double right = qMin(area.width() - c.calloutWidth / 2 - c.calloutSpacing,
                              c.sidebarWidth + c.calloutSpacing + c.calloutWidth + c.calloutSpacing + c.calloutWidth / 2);
    const double x = rowIndex % 2 == 0 ? left : right;
    // With the standard values row 0 is centred at 82 and row 7 at 82 + 7 * 48 = 418.
    return QPointF(x, c.topInset + rowIndex * (c.rowHeight + c.rowSpacing));
}

QPointF SettingsHintsOverlay::gotItCenter(const QSizeF& area)
{
    return QPointF(area.width() / 2, area.height() - 60);
}

SettingsHintsOverlay::SettingsHintsOverlay(Configuration configuration, QWidget* parent)
    : QWidget(parent), m_configuration(std::move(configuration))
{
    setObjectName(QStringLiteral("settingsHintsOverlay"));
    const QColor iconColour = colorFromHex(QStringLiteral("1f2937"));
    // Reads the member, since the constructor's parameter has already been moved from.
    for (const Hint& hint : m_configuration.hints) {
        auto* callout = new RoundedBox(this);
        callout->setObjectName(QStringLiteral("hintCallout:") + hint.title);
        callout->setFill(Theme::textBackground());
        callout->setRadius(14);
        callout->setFixedWidth(qRound(m_configuration.calloutWidth));
        // resizeEvent looks this property up by the same name; without it the value would read as
        // 0 and the callout would land on the first row.
        callout->setProperty("rowIndex", hint.rowIndex);
        auto* row = layout::row(callout, 10, QMargins(16, 16, 16, 16));
        row->addWidget(new SymbolLabel(hint.icon, Theme::pixelSize(TextStyle::title3) + 2, iconColour), 0, Qt::AlignTop);
        auto* texts = layout::column(nullptr, 4);
        QLabel* title = layout::text(hint.title, Theme::font(TextStyle::headline), Theme::label());
        title->setObjectName(QStringLiteral("hintTitle"));
        texts->addWidget(title);
        QLabel* message = layout::wrappingText(hint.message, Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
        message->setObjectName(QStringLiteral("hintMessage"));
        texts->addWidget(message);
        row->addLayout(texts, 1);
        auto* shadow = new QGraphicsDropShadowEffect(callout);
        shadow->setColor(Theme::withOpacity(Theme::black(), 0.15));
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 4);
        callout->setGraphicsEffect(shadow);
        m_callouts << callout;
    }
    auto* gotIt = new ChromelessButton(QStringLiteral("Got it"), this);
    gotIt->setObjectName(QStringLiteral("hintsGotItButton"));
    gotIt->setFont(Theme::font(TextStyle::body, QFont::DemiBold));
    gotIt->setForeground(Theme::black());
    gotIt->setFill(Theme::white());
    gotIt->setRadius(8);
    gotIt->setPadding(QMargins(32, 10, 32, 10));
    m_gotIt = gotIt;
    connect(gotIt, &QAbstractButton::clicked, this, [this] {
        if (m_configuration.onDismiss)
            m_configuration.onDismiss();
    });
}

void SettingsHintsOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSizeF area = size();
    for (QWidget* callout : std::as_const(m_callouts)) {
        // The wrapped message makes the height depend on the width. heightForWidth gives -1 when
        // there is no such dependency, and the size hint's height is used then.
        const QSize hint(callout->width(), callout->heightForWidth(callout->width()) > 0
                                               ? callout->heightForWidth(callout->width())
                                               : callout->sizeHint().height());
        const QPointF centre = calloutCenter(m_configuration, callout->property("rowIndex").toInt(), area);
        // Turns the centre into a top-left corner: a callout 240 wide centred at 332 starts at
        // 212, one spacing of 12 past the sidebar's 200.
        callout->setGeometry(QRect(qRound(centre.x() - hint.width() / 2.0), qRound(centre.y() - hint.height() / 2.0),
                                   hint.width(), hint.height()));
    }
    const QSize button = m_gotIt->sizeHint();
    const QPointF centre = gotItCenter(area);
    m_gotIt->setGeometry(QRect(qRound(centre.x() - button.width() / 2.0), qRound(centre.y() - button.height() / 2.0),
                               button.width(), button.height()));
}

void SettingsHintsOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The radius equals the settings window's corner radius but is written separately, so the two
    // have to be changed together for the dimming to follow the window's corners.
    shape.addRoundedRect(QRectF(rect()), 24, 24);
    painter.fillPath(shape, Theme::withOpacity(Theme::black(), 0.45));
}

void SettingsHintsOverlay::mousePressEvent(QMouseEvent* event)
{
    // The dimmed area and the callouts keep clicks from the page below.
    event->accept();
}

} // namespace cardora
