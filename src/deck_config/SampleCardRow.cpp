/*
 * Builds one card's editing row and wires it to the view model. Typed text goes straight to the
 * model under the card's id, and refresh() brings the model's texts back into the two editors. The
 * number shown is separate from that identity, so setIndex() can renumber a row without changing
 * which card it edits.
 */
#include "deck_config/SampleCardRow.h"

#include "controls/ChromelessButton.h"
#include "controls/FocusAwareTextEditor.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Theme.h"
#include "deck_config/DeckConfigDetailViewModel.h"
#include "deck_config/OutlinedTextEditor.h"

#include <QPainter>

namespace cardora {

SampleCardRow::SampleCardRow(const QUuid& cardId, int index, DeckConfigDetailViewModel& model,
                             std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), m_cardId(cardId), m_index(index), m_model(model)
{
    setObjectName(QStringLiteral("sampleCardRow"));
    auto* column = layout::column(this, 8, QMargins(12, 12, 12, 12));

    auto* title = layout::row(nullptr, 0);
    m_title = layout::text(QString(), Theme::font(TextStyle::subheadline, QFont::Medium), Theme::secondaryLabel());
    m_title->setObjectName(QStringLiteral("cardTitle"));
    title->addWidget(m_title, 0, Qt::AlignVCenter);
    title->addStretch();
    m_delete = new ChromelessButton;
    m_delete->setObjectName(QStringLiteral("deleteCardButton"));
    m_delete->setSymbol(QStringLiteral("trash"));
    m_delete->setSymbolPixelSize(14);
    m_delete->setForeground(Theme::red());
    m_delete->setCursor(Qt::PointingHandCursor);
    // The callback is moved into the connection, which owns it from then on; with an empty
    // callback a click does nothing.
    connect(m_delete, &QAbstractButton::clicked, this, [onDelete = std::move(onDelete)] {
        if (onDelete)
            onDelete();
    });
    title->addWidget(m_delete, 0, Qt::AlignVCenter);
    column->addLayout(title);

    column->addWidget(layout::text(QStringLiteral("Question"), Theme::font(TextStyle::caption), Theme::secondaryLabel()));
    m_question = new OutlinedTextEditor(QString(), 60);
    column->addWidget(m_question);
    column->addWidget(layout::text(QStringLiteral("Answer"), Theme::font(TextStyle::caption), Theme::secondaryLabel()));
    m_answer = new OutlinedTextEditor(QString(), 60);
    column->addWidget(m_answer);

    // The handlers capture the id and the model pointer by value and nothing of the row. The model
    // is also the connection's context object, so the connection ends when the model is destroyed
    // and the pointer is never used after that.
    const QUuid id = cardId;
    DeckConfigDetailViewModel* target = &model;
    connect(m_question->editor(), &FocusAwareTextEditor::textEdited, &model,
            [target, id](const QString& text) { target->setCardQuestion(id, text); });
    connect(m_answer->editor(), &FocusAwareTextEditor::textEdited, &model,
            [target, id](const QString& text) { target->setCardAnswer(id, text); });

    // Both calls write into the title and editors, so they must come after those are created; the
    // editors start out empty until refresh() fills them.
    setIndex(index);
    refresh();
}

void SampleCardRow::setIndex(int index)
{
    m_index = index;
    m_title->setText(QStringLiteral("Card %1").arg(index));
    // The names follow the number: index 2 gives "CardQuestion2" and "CardAnswer2", so renumbering
    // a row also changes the object names its editors are found by.
    const QString question = QStringLiteral("CardQuestion%1").arg(index);
    const QString answer = QStringLiteral("CardAnswer%1").arg(index);
    m_question->editor()->setFieldName(question);
    m_question->editor()->setObjectName(question);
    m_answer->editor()->setFieldName(answer);
    m_answer->editor()->setObjectName(answer);
}

void SampleCardRow::refresh()
{
    // A row whose card has gone keeps showing what it had until it is removed.
    if (const std::optional<SampleCard> card = m_model.card(m_cardId)) {
        m_question->editor()->setText(card->question);
        m_answer->editor()->setText(card->answer);
    }
}

void SampleCardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RoundedBox::paintShape(painter, QRectF(rect()), 8, Theme::withOpacity(Theme::controlBackground(), 0.3),
                           Theme::withOpacity(Theme::gray(), 0.15), 1);
}

} // namespace cardora
