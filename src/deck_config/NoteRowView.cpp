/*
 * Builds one picker row: a check box button beside the note type, the question and, when there is
 * one, the answer. The constructor turns the note's fields into those texts and creates the labels
 * once; later changes touch only the check box, through setSelected. A click runs the caller's
 * callback and leaves the row's own flag alone. ClampedText refits its text to the width on each
 * resize.
 */
#include "deck_config/NoteRowView.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/Theme.h"
#include "deck_config/PickExampleCardsViewModel.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTextLayout>

namespace cardora {

namespace {

constexpr int kMaxLines = 3;

// Plain text wrapped to at most three lines, the last one elided.
class ClampedText : public QLabel {
public:
    ClampedText(const QString& text, const QFont& font, const QColor& color) : m_full(text)
    {
        // With the format fixed to plain text, HTML stored in a note field shows as its tags
        // instead of being rendered.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(font);
        layout::setTextColor(this, color);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        setText(m_full);
    }

    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const QString clamped = clamp(event->size().width());
        // The fit starts from m_full, so a wider label gets back words it had lost. Text is set
        // only when it differs, because setText asks for a new layout.
        if (clamped != text())
            setText(clamped);
    }

private:
    QString clamp(int width) const
    {
        if (width <= 0)
            return m_full;
        QString text = m_full;
        // QTextLayout breaks at the line separator, not at a newline. One character replaces one,
        // so the offsets stay valid.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QList<std::pair<int, int>> spans;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's length is read.
            line.setLineWidth(width);
            spans.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        if (spans.size() <= kMaxLines)
            return m_full;
        QStringList lines;
        for (int i = 0; i < kMaxLines - 1; ++i)
            lines.append(text.mid(spans.at(i).first, spans.at(i).second).trimmed());
        // Everything from the third line on becomes one line before eliding: of five lines, one
        // and two stay whole, and three to five are joined and cut to the width.
        const QString rest = text.mid(spans.at(kMaxLines - 1).first).simplified();
        lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
        return lines.join(QLatin1Char('\n'));
    }

    QString m_full;
};

} // namespace

NoteRowView::NoteRowView(const NoteInfo& note, bool isSelected, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), m_noteId(note.noteId)
{
    setObjectName(QStringLiteral("noteRow"));
    auto* row = layout::row(this, 12, QMargins(8, 6, 8, 6));
    m_checkbox = new ChromelessButton;
    m_checkbox->setObjectName(QStringLiteral("noteCheckbox"));
    m_checkbox->setSymbolPixelSize(18);
    m_checkbox->setCursor(Qt::PointingHandCursor);
    connect(m_checkbox, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] {
        if (onToggle)
            onToggle();
    });
    row->addWidget(m_checkbox, 0, Qt::AlignTop);

    const auto [question, answer] = PickExampleCardsViewModel::noteToSampleCard(note.modelName, note.fields);
    auto* texts = layout::column(nullptr, 4);
    QLabel* model = layout::text(note.modelName, Theme::font(TextStyle::caption), Theme::secondaryLabel());
    model->setObjectName(QStringLiteral("noteModel"));
    texts->addWidget(model);
    auto* questionLabel = new ClampedText(question, Theme::font(TextStyle::subheadline), Theme::label());
    questionLabel->setObjectName(QStringLiteral("noteQuestion"));
    texts->addWidget(questionLabel);
    if (!answer.isEmpty()) {
        auto* answerLabel = new ClampedText(answer, Theme::font(TextStyle::footnote), Theme::secondaryLabel());
        answerLabel->setObjectName(QStringLiteral("noteAnswer"));
        texts->addWidget(answerLabel);
    }
    row->addLayout(texts, 1);
    setSelected(isSelected);
}

void NoteRowView::setSelected(bool selected)
{
    m_selected = selected;
    m_checkbox->setSymbol(checkboxImage(selected));
    m_checkbox->setForeground(selected ? Theme::black() : Theme::label());
}

QString NoteRowView::checkboxImage(bool isSelected)
{
    return isSelected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
}

} // namespace cardora
