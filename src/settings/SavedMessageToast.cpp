/*
 * Follows two model properties through separate bindings: the message sets symbol, text and
 * position, and the showing flag fades the widget in or out. One widget is reused for every
 * notice.
 */
#include "settings/SavedMessageToast.h"

#include "controls/Animations.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/ViewBinding.h"
#include "settings/SettingsViewModel.h"

#include <QPainter>

namespace cardora {

SavedMessageToast::SavedMessageToast(SettingsViewModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("savedToast"));
    // Clicks pass through to whatever lies beneath, so the notice never blocks the page.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = layout::row(this, 8, QMargins(16, 10, 16, 10));
    m_symbol = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), Theme::pixelSize(TextStyle::subheadline) + 3,
                               Theme::green());
    m_symbol->setObjectName(QStringLiteral("savedToastSymbol"));
    row->addWidget(m_symbol);
    m_text = layout::text({}, Theme::font(TextStyle::subheadline), Theme::label());
    m_text->setObjectName(QStringLiteral("savedToastText"));
    row->addWidget(m_text);
    // An explicitly hidden child stays hidden when its parent is shown, so the toast does not
    // appear along with the window.
    hide();

    using Model = SettingsViewModel;
    // The error flag is read while the message change is handled, so the model must have it up to
    // date before it signals the new message.
    binding::bind(&model, &Model::savedMessage, &Model::savedMessageChanged, this,
                  [this, &model](const QString& message) { showMessage(message, model.savedMessageIsError()); });
    binding::bind(&model, &Model::showingSaved, &Model::showingSavedChanged, this, [this](bool showing) {
        // Raised on each showing, since widgets added to the window later would otherwise be
        // stacked above it.
        if (showing)
            raise();
        Animations::setVisibleFaded(this, showing, Animations::defaultMs);
    });
}

void SavedMessageToast::showMessage(const QString& message, bool isError)
{
    // Symbol and colour are set in both cases, because the previous message may have left the
    // other pair behind.
    m_symbol->setSymbol(isError ? QStringLiteral("xmark.circle.fill") : QStringLiteral("checkmark.circle.fill"));
    m_symbol->setColor(isError ? Theme::red() : Theme::green());
    m_text->setText(message);
    // Placed after the text is set, since the size hint depends on it. Without a parent there is
    // no window to measure, and the geometry is left alone.
    if (parentWidget())
        setGeometry(placement(parentWidget()->size()));
}

QRect SavedMessageToast::placement(const QSize& window) const
{
    // A hint of 300 by 40 in an 800 by 600 window gives x 250 and y 536. In a window 300 wide, a
    // hint of 400 is cut to 252, leaving 24 on each side.
    const QSize hint = sizeHint().boundedTo(QSize(window.width() - 48, window.height()));
    return QRect((window.width() - hint.width()) / 2, window.height() - hint.height() - 24, hint.width(), hint.height());
}

void SavedMessageToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height rounds the ends fully: a height of 40 gives a radius of 20.
    const qreal radius = height() / 2.0;
    RoundedBox::paintShape(painter, QRectF(rect()), radius, Theme::textBackground(),
                           Theme::withOpacity(Theme::gray(), 0.2), 1);
}

} // namespace cardora
