/*
 * Shows the current type on a button and, on a click, builds a fresh pop-up whose rows come from
 * the offeredTypes callback. A chosen row closes the pop-up and is reported through onChosen; the
 * selection itself changes only through setSelectedCardType, so the owner has to call that for the
 * button to follow. The pop-up deletes itself on closing, and a guarded pointer to it tells a
 * click whether to close or to open.
 */
#include "overlay/CardTypePicker.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace cardora {

CardTypePicker::CardTypePicker(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto* row = layout::row(this, 6, QMargins(10, 6, 10, 6));
    m_label = layout::text(QString(), font(), Theme::label(), this);
    m_label->setMaximumWidth(200);
    m_label->setForegroundRole(QPalette::WindowText);
    // Lets presses on the text reach the button underneath; the chevron gets the same treatment.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label);
    auto* chevron = new SymbolLabel(QStringLiteral("chevron.down"), 10, Theme::secondaryLabel(), this);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The pointer is a QPointer, so it turns null by itself once the closed frame has been
        // deleted.
        if (m_popover)
            m_popover->close();
        else
            showPopover();
    });
}

void CardTypePicker::setSelectedCardType(const QString& type)
{
    m_selected = type;
    // The label's text is cut to the same 200 pixels as its maximum width, while m_selected keeps
    // the full string, which the pop-up needs to find the current row by exact comparison.
    m_label->setText(fontMetrics().elidedText(type, Qt::ElideRight, 200));
    // The size policy is fixed to the hint, so the surrounding layout must be told that a new text
    // changed it.
    updateGeometry();
}

QSize CardTypePicker::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void CardTypePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, Theme::withOpacity(Theme::secondaryLabel(), 0.1));
}

void CardTypePicker::showPopover()
{
    // The picker owns the frame, but the Popup flag makes it a window of its own, which is why it
    // is positioned in global coordinates below.
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setObjectName(QStringLiteral("cardTypePopover"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    auto* column = layout::column(frame, 0);
    auto* title = layout::text(QStringLiteral("Select Card Type"), Theme::font(TextStyle::headline), Theme::label());
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 12, 0, 8);
    column->addWidget(title);
    column->addWidget(layout::divider());
    auto* list = layout::container();
    auto* rows = layout::column(list, 0, QMargins(0, 8, 0, 8));
    list->setFixedWidth(200);
    // Read once per opening. Without a callback the list is empty and the pop-up shows just its
    // title and divider.
    const QStringList types = offeredTypes ? offeredTypes() : QStringList{};
    for (const QString& type : types) {
        const bool current = type == m_selected;
        auto* button = new ChromelessButton(QString(), list);
        button->setObjectName(QStringLiteral("cardTypeRow_") + type);
        button->setFillsWidth(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFill(current ? Theme::withOpacity(Theme::blue(), 0.1) : QColor(Qt::transparent));
        auto* line = layout::row(button, 4, QMargins(12, 6, 12, 6));
        auto* name = layout::text(type, Theme::systemFont(13, current ? QFont::DemiBold : QFont::Normal),
                                  current ? Theme::blue() : Theme::label());
        name->setForegroundRole(QPalette::WindowText);   // inside a button a label takes the button-text role
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(name);
        line->addStretch();
        if (current) {
            auto* check = new SymbolLabel(QStringLiteral("checkmark"), 11, Theme::blue());
            check->setObjectName(QStringLiteral("cardTypeCheckmark"));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(check);
        }
        // The button has no text of its own, so its least height is taken from the row layout:
        // content 16 pixels high plus margins of 6 above and below gives 28.
        button->setMinimumHeight(line->sizeHint().height());
        connect(button, &QAbstractButton::clicked, frame, [this, frame, type] {
            // Closing comes before the report, so the callback runs with the pop-up already
            // hidden. Deletion on close is deferred to the event loop, so the frame still exists
            // while this handler finishes.
            frame->close();
            if (onChosen)
                onChosen(type);
        });
        rows->addWidget(button);
    }
    column->addWidget(list);
    m_popover = frame;
    frame->adjustSize();
    // Places the frame's top left corner 4 pixels under the button's lower left one; adjustSize
    // has already given it its final size.
    frame->move(mapToGlobal(QPoint(0, height() + 4)));
    frame->show();
}

} // namespace cardora
