#include "controls/SelectableNSTextView.h"

#include "controls/Theme.h"

#include <QTextCursor>

namespace cardora {

SelectableNSTextView::SelectableNSTextView(const QString& text, SelectionCallback onSelectionChange, QWidget* parent)
    : QPlainTextEdit(parent), m_onSelectionChange(std::move(onSelectionChange))
{
    setPlainText(text);
    setReadOnly(true);
    // Read-only still lets the keyboard move the selection and copy it.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setFont(Theme::systemFont(16));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Theme::label());
    colours.setColor(QPalette::Base, Theme::textBackground());
    setPalette(colours);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(12);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word longer than the line breaks too: the view never scrolls sideways.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUndoRedoEnabled(false);

    connect(this, &QPlainTextEdit::selectionChanged, this, &SelectableNSTextView::reportSelection);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &SelectableNSTextView::reportSelection);
}

void SelectableNSTextView::setText(const QString& text)
{
    if (toPlainText().normalized(QString::NormalizationForm_C) == text.normalized(QString::NormalizationForm_C))
        return;
    setPlainText(text);
}

void SelectableNSTextView::reportSelection()
{
    const QTextCursor cursor = textCursor();
    const int location = cursor.selectionStart();
    const int length = cursor.selectionEnd() - cursor.selectionStart();
    // Both signals fire for one drag step; the caller hears of each range once.
    if (location == m_lastLocation && length == m_lastLength)
        return;
    m_lastLocation = location;
    m_lastLength = length;
    if (m_onSelectionChange)
        m_onSelectionChange(location, length);
    emit selectionRangeChanged(location, length);
}

} // namespace cardora
