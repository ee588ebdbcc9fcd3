/*
 * Builds a static page once, in its constructor, as one centred column: icon tile, heading block,
 * feature rows. The tile is a widget private to this file that decides at construction whether the
 * icon resource loaded; its name, shadow and later each repaint follow from that. After
 * construction no method here changes the page, so what remains is layout by Qt and the tile's
 * painting.
 */
#include "onboarding/WelcomeStep.h"

#include "base/LinuxTexts.h"
#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "onboarding/OnboardingFeatureRow.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace cardora {

namespace {

// Side of the tile in logical pixels. The picture and the gradient follow the widget's rectangle,
// but the corner radii and the 50-pixel symbol are set on their own and need adjusting with it.
constexpr int kIconSide = 120;

// The app's icon, or, where the app has none, a dark tile with the capture symbol.
class AppIconTile : public QWidget {
public:
    explicit AppIconTile(QWidget* parent = nullptr) : QWidget(parent), m_icon(QStringLiteral(":/AppIcon.png"))
    {
        // A pixmap that cannot be loaded is null, which is what selects the drawn tile here and in
        // paintEvent. The object name tells from outside which of the two is shown.
        setObjectName(m_icon.isNull() ? QStringLiteral("appIconTile") : QStringLiteral("appIcon"));
        setFixedSize(kIconSide, kIconSide);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(Theme::withOpacity(Theme::black(), m_icon.isNull() ? 0.1 : 0.15));
        shadow->setBlurRadius(m_icon.isNull() ? 20 : 24);
        shadow->setOffset(0, m_icon.isNull() ? 5 : 6);
        // The widget takes ownership of the effect. The shadow is made from what paintEvent leaves
        // opaque, so it follows the rounded corners rather than the square widget.
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        if (!m_icon.isNull()) {
            shape.addRoundedRect(QRectF(rect()), 28, 28);
            // The clip must be set before the pixmap is drawn, as it is what rounds the picture's
            // corners. The pixmap is scaled to the widget, hence the smooth transform hint above.
            painter.setClipPath(shape);
            painter.drawPixmap(rect(), m_icon);
            return;
        }
        shape.addRoundedRect(QRectF(rect()), 24, 24);
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        fill.setColorAt(0, colorFromHex(QStringLiteral("1f2937")));
        fill.setColorAt(1, colorFromHex(QStringLiteral("374151")));
        painter.fillPath(shape, fill);
        const int side = 50;
        // Centres the symbol: with a side of 120 the offset is (120 - 50) / 2 = 35, so it covers
        // 35 to 85 both ways.
        const QRect symbol((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawPixmap(symbol, Symbols::pixmap(QStringLiteral("sparkles.text.clipboard.fill"), side,
                                                   Theme::white(), devicePixelRatioF()));
    }

private:
    QPixmap m_icon;
};

} // namespace

WelcomeStep::WelcomeStep(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomeStep"));
    auto* column = layout::column(this, 32);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred in a tall window.
    column->addStretch(1);
    // Created without a parent; adding it to the layout hands it to the page, which then deletes
    // it.
    column->addWidget(new AppIconTile, 0, Qt::AlignHCenter);

    auto* heading = layout::container();
    auto* headingColumn = layout::column(heading, 16, QMargins(60, 0, 60, 0));
    auto* titleLabel = layout::text(title, Theme::systemFont(36, QFont::Bold), Theme::label());
    titleLabel->setObjectName(QStringLiteral("welcomeTitle"));
    headingColumn->addWidget(titleLabel, 0, Qt::AlignHCenter);
    auto* subtitle = layout::wrappingText(texts::onboardingWelcomeSubtitle, Theme::font(TextStyle::title3),
                                          Theme::secondaryLabel(), nullptr, Qt::AlignHCenter);
    subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
    // Added without an alignment, unlike the title, so the label gets the full width between the
    // 60-pixel margins and has room to wrap.
    headingColumn->addWidget(subtitle);
    column->addWidget(heading);

    auto* features = layout::container();
    auto* featureColumn = layout::column(features, 16, QMargins(60, 24, 60, 0));
    featureColumn->addWidget(new OnboardingFeatureRow(QStringLiteral("sparkles"), QStringLiteral("AI-Powered"),
                                                      QStringLiteral("Generate perfect flashcards instantly with AI")));
    featureColumn->addWidget(new OnboardingFeatureRow(QStringLiteral("keyboard"), QStringLiteral("One Shortcut"),
                                                      texts::onboardingShortcutFeature));
    featureColumn->addWidget(new OnboardingFeatureRow(QStringLiteral("link"), QStringLiteral("Works with Anki"),
                                                      QStringLiteral("Seamlessly integrates with your existing decks")));
    // The block is centred as a whole, so the rows inside it still share one left edge.
    column->addWidget(features, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

} // namespace cardora
