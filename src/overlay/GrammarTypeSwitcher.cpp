/*
 * Keeps one selected type and styles the three buttons to match it. A click first restyles through
 * setSelectedType and then reports through onTypeSelected; a call of setSelectedType from code
 * restyles without reporting. Each button carries its value as a dynamic property, which is what
 * both styling and lookup compare.
 */
#include "overlay/GrammarTypeSwitcher.h"

#include "controls/ChromelessButton.h"
#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace cardora {

GrammarTypeSwitcher::GrammarTypeSwitcher(QWidget* parent) : QWidget(parent)
{
    auto* row = layout::row(this, 0, QMargins(2, 2, 2, 2));
    // The 28-pixel buttons plus margins of 2 above and below; the three widths of 55 likewise make
    // 169 across.
    setFixedHeight(32);
    const QList<std::pair<QString, QString>> segments{
        {QStringLiteral("Form"), QStringLiteral("form")},
        {QStringLiteral("Order"), QStringLiteral("order")},
        {QStringLiteral("Choice"), QStringLiteral("choice")},
    };
    for (const auto& [label, value] : segments) {
        auto* button = new ChromelessButton(label, this);
        button->setObjectName(QStringLiteral("grammarType_") + value);
        button->setProperty("grammarType", value);
        button->setRadius(14);
        button->setFixedSize(55, 28);
        // The value is copied into the handler, since the loop's reference ends with the list.
        // Pressing the segment already selected reports again.
        connect(button, &QAbstractButton::clicked, this, [this, value = value] {
            setSelectedType(value);
            if (onTypeSelected)
                onTypeSelected(value);
        });
        row->addWidget(button);
        m_segments << button;
    }
    // No segment has an empty value, so the switcher starts with none selected, yet all three get
    // their fonts and colours.
    setSelectedType(QString());
}

void GrammarTypeSwitcher::setSelectedType(const QString& type)
{
    m_selectedType = type;
    const QColor accent = colorFromHex(QStringLiteral("1f2937"));
    for (QAbstractButton* segment : m_segments) {
        // The cast relies on the constructor filling m_segments with ChromelessButton objects and
        // nothing else.
        auto* button = static_cast<ChromelessButton*>(segment);
        // Compared exactly, so "Form" would select nothing; an unknown type is still stored.
        const bool selected = button->property("grammarType").toString() == type;
        button->setFont(Theme::systemFont(11, selected ? QFont::Bold : QFont::Medium));
        button->setForeground(selected ? QColor(Qt::white) : accent);
        button->setFill(selected ? accent : QColor(Qt::transparent));
    }
    update();
}

QAbstractButton* GrammarTypeSwitcher::segment(const QString& type) const
{
    for (QAbstractButton* button : m_segments)
        if (button->property("grammarType").toString() == type)
            return button;
    // Reached for a type no segment has, the empty one included, so callers must expect null.
    return nullptr;
}

void GrammarTypeSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // Half the height as radius makes the ends full semicircles, 16 at the fixed height of 32.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, Theme::withOpacity(Theme::gray(), 0.2));
}

} // namespace cardora
