/*
 * Shows one use case as a selectable button with a symbol, two texts and a check mark. Static
 * lookups turn the enum value into its texts and symbol name, and the constructor builds the row
 * from them. As with the other survey cards, a click just runs the callback; setSelected changes
 * the stored flag, recolours the contents and repaints through the shared paintSurveyCard.
 */
#include "onboarding/UseCaseCard.h"

#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "onboarding/SurveyChoiceCard.h"

namespace cardora {

QString UseCaseCard::titleOf(UseCase useCase)
{
    // The title is the enum's raw value itself, so changing that value also changes what the card
    // shows.
    return rawValue(useCase);
}

QString UseCaseCard::subtitleOf(UseCase useCase)
{
    // Without a default branch, compilers can warn when a new use case is missing here. A value
    // outside the listed ones falls through to an empty string.
    switch (useCase) {
    case UseCase::languageLearning: return QStringLiteral("Learn vocabulary, phrases, and grammar");
    case UseCase::medicalSchool: return QStringLiteral("Master anatomy, drugs, and medical concepts");
    case UseCase::generalStudy: return QStringLiteral("Study any subject effectively");
    case UseCase::programming: return QStringLiteral("Remember syntax, APIs, and concepts");
    case UseCase::other: return QStringLiteral("Custom learning goals");
    }
    return {};
}

QString UseCaseCard::symbolOf(UseCase useCase)
{
    // A new use case needs an entry here as well as in subtitleOf; otherwise its symbol name is
    // empty.
    switch (useCase) {
    case UseCase::languageLearning: return QStringLiteral("character.book.closed.fill");
    case UseCase::medicalSchool: return QStringLiteral("cross.case.fill");
    case UseCase::generalStudy: return QStringLiteral("book.fill");
    case UseCase::programming: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case UseCase::other: return QStringLiteral("ellipsis.circle.fill");
    }
    return {};
}

UseCaseCard::UseCaseCard(UseCase useCase, bool isSelected, std::function<void()> onSelect, QWidget* parent)
    : QAbstractButton(parent), m_useCase(useCase)
{
    setObjectName(QStringLiteral("useCaseCard"));
    setCursor(Qt::PointingHandCursor);
    // The labels draw in the window text colour, not the button text one.
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = layout::row(this, 16, QMargins(20, 20, 20, 20));
    m_symbol = new SymbolLabel(symbolOf(useCase), 24, colorFromHex(QStringLiteral("1f2937")));
    // A symbol keeps its own size; the frame gives it the row's 40.
    auto* symbolFrame = layout::container();
    symbolFrame->setFixedWidth(40);
    layout::row(symbolFrame, 0)->addWidget(m_symbol, 0, Qt::AlignCenter);
    row->addWidget(symbolFrame);
    auto* texts = layout::container();
    auto* column = layout::column(texts, 4);
    m_title = layout::text(titleOf(useCase), Theme::font(TextStyle::headline), Theme::label());
    m_subtitle = layout::wrappingText(subtitleOf(useCase), Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
    // Equal stretches above and below keep the two texts vertically centred when the grid makes
    // the card taller than its contents.
    column->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addStretch(1);
    row->addWidget(texts, 1);
    m_check = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 24, Theme::white());
    m_check->setObjectName(QStringLiteral("useCaseCheckmark"));
    m_check->setAlignment(Qt::AlignCenter);
    row->addWidget(m_check);
    // The attribute also covers the children of each container, so the symbol and both texts pass
    // their clicks to the button.
    for (QWidget* child : {symbolFrame, texts, static_cast<QWidget*>(m_check)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setText(titleOf(useCase));
    // Comes after the row is complete: setSelected touches the symbol, both texts and the check
    // mark. The check mark must already have the card as its parent, as a parentless widget made
    // visible opens as a window.
    setSelected(isSelected);
    connect(this, &QAbstractButton::clicked, this, [onSelect = std::move(onSelect)] {
        if (onSelect)
            onSelect();
    });
}

void UseCaseCard::setSelected(bool selected)
{
    m_isSelected = selected;
    // The unselected symbol colour equals the fill of a selected card, so the symbol would vanish
    // if it did not turn white.
    m_symbol->setColor(selected ? Theme::white() : colorFromHex(QStringLiteral("1f2937")));
    layout::setTextColor(m_title, selected ? Theme::white() : Theme::label());
    layout::setTextColor(m_subtitle, selected ? Theme::withOpacity(Theme::white(), 0.9) : Theme::secondaryLabel());
    // Hidden but keeping its room, so the texts do not move on selection.
    QSizePolicy keep = m_check->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_check->setSizePolicy(keep);
    m_check->setVisible(selected);
    update();
}

QString UseCaseCard::subtitle() const
{
    return m_subtitle->text();
}

QSize UseCaseCard::sizeHint() const
{
    // The layout's hint includes the 20 margins and the room kept for a hidden check mark, so it
    // does not depend on the selection.
    return layout()->sizeHint();
}

QSize UseCaseCard::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void UseCaseCard::paintEvent(QPaintEvent*)
{
    paintSurveyCard(this, m_isSelected);
}

} // namespace cardora
