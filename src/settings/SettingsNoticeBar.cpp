/*
 * Shows the view model's current notice as a band at the top of the window. Visibility follows the
 * notice text alone: a change sets the text, shows or hides the band, then places and raises it.
 * The close button does not hide the band itself but tells the model, whose change signal leads
 * back here.
 */
#include "settings/SettingsNoticeBar.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "controls/ViewBinding.h"
#include "settings/SettingsViewModel.h"

#include <QLabel>
#include <QPainter>

namespace cardora {

namespace {
// The window's close button sits 20 from the trailing edge and is 20 wide.
constexpr int sideClearance = 64;
// The cap applies from a window width of 768 upwards; below that the side clearance decides the
// width.
constexpr int widestBand = 640;
constexpr int topMargin = 16;
} // namespace

SettingsNoticeBar::SettingsNoticeBar(SettingsViewModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsNotice"));
    auto* row = layout::row(this, 10, QMargins(14, 10, 10, 10));
    auto* symbol = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                   Theme::pixelSize(TextStyle::subheadline) + 4, Theme::orange());
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_text = layout::wrappingText({}, Theme::font(TextStyle::callout), Theme::label());
    m_text->setObjectName(QStringLiteral("settingsNoticeText"));
    row->addWidget(m_text, 1);
    auto* dismiss = new ChromelessButton;
    dismiss->setObjectName(QStringLiteral("settingsNoticeDismiss"));
    dismiss->setSymbol(QStringLiteral("xmark.circle.fill"));
    dismiss->setSymbolPixelSize(16);
    dismiss->setForeground(Theme::secondaryLabel());
    dismiss->setFixedSize(16, 16);
    dismiss->setCursor(Qt::PointingHandCursor);
    dismiss->setToolTip(QStringLiteral("Close"));
    dismiss->setAccessibleName(QStringLiteral("Close notice"));
    m_dismiss = dismiss;
    row->addWidget(dismiss, 0, Qt::AlignTop);
    hide();

    connect(dismiss, &QAbstractButton::clicked, &model, &SettingsViewModel::dismissNotice);
    binding::bind(&model, &SettingsViewModel::notice, &SettingsViewModel::noticeChanged, this,
                  [this](const QString& notice) {
                      // The text has to be set before the placement is computed, because the
                      // band's height depends on how the new text wraps.
                      m_text->setText(notice);
                      setVisible(!notice.isEmpty());
                      if (notice.isEmpty() || !parentWidget())
                          return;
                      setGeometry(placement(parentWidget()->size()));
                      // Siblings added to the window later would otherwise be stacked above the
                      // band and cover it.
                      raise();
                  });
}

QRect SettingsNoticeBar::placement(const QSize& window) const
{
    // A window 900 wide gives a band of 640 starting at 130; one 700 wide gives 572 starting at
    // 64. Windows narrower than the two clearances give a width of 0, never a negative one.
    const int width = qMax(0, qMin(widestBand, window.width() - 2 * sideClearance));
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    return QRect((window.width() - width) / 2, topMargin, width, height);
}

void SettingsNoticeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opaque under the tint, so the page's text never shows through.
    RoundedBox::paintShape(painter, QRectF(rect()), 12, Theme::textBackground(), Qt::transparent, 0);
    RoundedBox::paintShape(painter, QRectF(rect()), 12, Theme::withOpacity(Theme::orange(), 0.15),
                           Theme::withOpacity(Theme::orange(), 0.5), 1);
}

} // namespace cardora
