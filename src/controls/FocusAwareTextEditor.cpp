/*
 * Keeps a plain-text editor in step with a text held by the caller and turns edits, selection and
 * focus changes into signals. Text set by the caller goes in through setText, which silences the
 * change handlers while it works and then reports the selection once. The user's edits go out
 * through textEdited. Focus reports pass through the event queue and check the focus again when
 * they run, so the caller can answer them by calling setFocused or setText without re-entering the
 * change that caused them.
 */
#include "controls/FocusAwareTextEditor.h"

#include "base/Log.h"
#include "controls/Theme.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

namespace cardora {

namespace {

// The editing command a key stands for, as the log lines name it; empty
// for keys that only type text.
QString commandName(const QKeyEvent* event)
{
    // Serves the log only; what a key does is decided in keyPressEvent. Shift changes the name
    // just for the moving keys that go through the helper below.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const auto moving = [shift](const char* plain, const char* extending) {
        return QString::fromLatin1(shift ? extending : plain);
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("insertNewline:");
    case Qt::Key_Tab: return QStringLiteral("insertTab:");
    case Qt::Key_Backtab: return QStringLiteral("insertBacktab:");
    case Qt::Key_Backspace: return QStringLiteral("deleteBackward:");
    case Qt::Key_Delete: return QStringLiteral("deleteForward:");
    case Qt::Key_Escape: return QStringLiteral("cancelOperation:");
    case Qt::Key_Left: return moving("moveLeft:", "moveLeftAndModifySelection:");
    case Qt::Key_Right: return moving("moveRight:", "moveRightAndModifySelection:");
    case Qt::Key_Up: return moving("moveUp:", "moveUpAndModifySelection:");
    case Qt::Key_Down: return moving("moveDown:", "moveDownAndModifySelection:");
    case Qt::Key_Home: return moving("moveToBeginningOfLine:", "moveToBeginningOfLineAndModifySelection:");
    case Qt::Key_End: return moving("moveToEndOfLine:", "moveToEndOfLineAndModifySelection:");
    case Qt::Key_PageUp: return QStringLiteral("scrollPageUp:");
    case Qt::Key_PageDown: return QStringLiteral("scrollPageDown:");
    default: return {};
    }
}

// Makes an é stored as one code point equal to an e followed by a combining accent.
QString canonical(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

FocusAwareTextEditor::FocusAwareTextEditor(const QString& fieldName, QWidget* parent)
    : QPlainTextEdit(parent), m_fieldName(fieldName)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    setFont(Theme::systemFont(13));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Theme::label());
    colours.setColor(QPalette::Base, Theme::textBackground());
    setPalette(colours);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(true);

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Changes made by setText are the caller's own text and must not be sent back as edits.
        if (m_applying)
            return;
        if (!m_editing && holdsFocus()) {
            // The first edit after the focus came in begins an editing session.
            m_editing = true;
            queueFocusReport();
        }
        emit textEdited(text());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { selectionMaybeChanged(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { selectionMaybeChanged(); });
}

QString FocusAwareTextEditor::text() const
{
    // Raw text keeps no-break spaces, which toPlainText() turns into spaces.
    QString raw = document()->toRawText();
    // Each separator is replaced by exactly one character, so offsets in this string equal cursor
    // positions in the document; selectedText relies on that.
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

QString FocusAwareTextEditor::selectedText() const
{
    const QTextCursor cursor = textCursor();
    return text().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

bool FocusAwareTextEditor::holdsFocus() const
{
    // Unlike hasFocus(), this is also true while the window is inactive.
    return window()->focusWidget() == this;
}

void FocusAwareTextEditor::setText(const QString& value, bool resetCursorToStart)
{
    const QString shown = text();
    // The plain comparison comes first and spares normalising both texts in the usual case of no
    // change. Leaving equal text alone also keeps the undo history, which setPlainText clears.
    if (shown != value && canonical(shown) != canonical(value)) {
        const QTextCursor before = textCursor();
        const int anchor = before.anchor();
        const int position = before.position();
        m_applying = true;
        setPlainText(value);
        // The character count includes the final paragraph separator: "abc" counts 4, and 3 is the
        // last valid position. A selection reaching to 5 is therefore given up, and the cursor
        // stays at the start.
        if (!resetCursorToStart && qMax(anchor, position) <= document()->characterCount() - 1) {
            QTextCursor restored(document());
            // Anchor first, then position, so a selection made backwards keeps its direction.
            restored.setPosition(anchor);
            restored.setPosition(position, QTextCursor::KeepAnchor);
            setTextCursor(restored);
        }
        // Has to come before the call below, which returns at once while the flag is set.
        m_applying = false;
        // Forced, because the same two positions may now enclose different text.
        selectionMaybeChanged(true);
    }
    if (resetCursorToStart)
        resetCursor();
}

void FocusAwareTextEditor::resetCursor()
{
    QTextCursor cursor(document());
    cursor.setPosition(0);
    setTextCursor(cursor);
    // Scrolls to the very top as well.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void FocusAwareTextEditor::setFocused(bool focused)
{
    // False is ignored: this method never takes the focus away.
    if (!focused || holdsFocus())
        return;
    setFocus(Qt::OtherFocusReason);
    // In an inactive window setFocus brings no focus-in event, so the report is queued here. In an
    // active one focusInEvent queues its own too, and the caller may hear focusGained twice.
    queueFocusGained();
}

void FocusAwareTextEditor::selectionMaybeChanged(bool force)
{
    if (m_applying)
        return;
    const QTextCursor cursor = textCursor();
    // One move of the cursor can raise both the position and the selection signal; the stored pair
    // lets only the first through.
    if (!force && cursor.anchor() == m_lastAnchor && cursor.position() == m_lastPosition)
        return;
    m_lastAnchor = cursor.anchor();
    m_lastPosition = cursor.position();
    if (holdsFocus())
        queueFocusReport();
    if (cursor.hasSelection())
        emit selectedTextChanged(selectedText());
}

// A report that runs after the field lost the focus again is dropped: it
// would pull the caller's focus back into a field the user has left, and two
// fields would then take the focus from each other without end.
void FocusAwareTextEditor::queueFocusReport()
{
    // With this object as the context, the queued call is dropped if the editor is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!holdsFocus())
                return;
            emit focusReported();
            emit focusGained();
        },
        Qt::QueuedConnection);
}

void FocusAwareTextEditor::queueFocusGained()
{
    // Leaves out focusReported, since here it was the caller who asked for the focus.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (holdsFocus())
                emit focusGained();
        },
        Qt::QueuedConnection);
}

void FocusAwareTextEditor::keyPressEvent(QKeyEvent* event)
{
    const QString command = commandName(event);
    if (!command.isEmpty())
        logLine(QStringLiteral("⌨️ [") + m_fieldName + QStringLiteral("] doCommandBy selector: ") + command);
    // Keys on the numeric keypad carry an extra modifier; without it they compare like the main
    // ones.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Tab gets here because the constructor turned off focus changing by Tab. With any other
    // modifier it falls through to the base class.
    if (event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        event->accept();
        logLine(QStringLiteral("⌨️ [") + m_fieldName + QStringLiteral("] Tab key detected - calling onTabPressed"));
        const QString selected = selectedText();
        logLine(QStringLiteral("⌨️ [") + m_fieldName + QStringLiteral("] Selected text at Tab press: '") + selected
                + QStringLiteral("'"));
        emit tabPressed(selected);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::ShiftModifier) {
        // Shift+Return would put a line separator inside the paragraph; the
        // card's text knows only line breaks.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), event->count());
        QPlainTextEdit::keyPressEvent(&plain);
        // The base class saw only the copy, so its verdict is carried back to the real event.
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void FocusAwareTextEditor::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    // Queued rather than sent, as the focus change is still under way.
    queueFocusReport();
}

void FocusAwareTextEditor::focusOutEvent(QFocusEvent* event)
{
    // Leaving the field ends the editing session; the caller's focus flag
    // stays as it is (clearing it is the caller's business).
    m_editing = false;
    QPlainTextEdit::focusOutEvent(event);
}

bool FocusAwareTextEditor::canInsertFromMimeData(const QMimeData* source) const
{
    // Accepts just the two kinds that insertFromMimeData can handle; an image alone is refused.
    return source->hasText() || source->hasHtml();
}

void FocusAwareTextEditor::insertFromMimeData(const QMimeData* source)
{
    // Styled text arrives as its plain text.
    if (source->hasText())
        insertPlainText(source->text());
    else if (source->hasHtml())
        insertPlainText(QTextDocumentFragment::fromHtml(source->html()).toPlainText());
}

} // namespace cardora
