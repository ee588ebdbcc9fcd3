#pragma once

#include <QPlainTextEdit>

namespace cardora {

// The multi-line plain-text editor of the card fields. It keeps in step with
// a text the caller owns and tells the caller, as they happen: that the field
// took the keyboard focus, the text the user selected, that Tab was pressed
// (with the selection of that moment; Tab never inserts a tab), and every
// change of the text.
//
// Focus reports are queued, never sent from inside the focus or selection
// change, and one gain of focus can report more than once: on focus in, on
// the first edit, and on every selection change while the field has the
// focus (each keystroke moves the insertion point).
class FocusAwareTextEditor : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString fieldName READ fieldName WRITE setFieldName)
public:
    explicit FocusAwareTextEditor(const QString& fieldName = QStringLiteral("Unknown"), QWidget* parent = nullptr);

    // The field's name in the log lines ("Question", "Answer").
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString& fieldName) { m_fieldName = fieldName; }

    // The whole text, line breaks as "\n".
    QString text() const;
    // Shows the caller's text when it differs from the shown one (texts that
    // differ only in Unicode normalisation are the same). The selection is
    // kept when it still fits, unless resetCursor asks for the insertion
    // point at the start; with resetCursor the cursor moves to the start also
    // when the text was the same.
    void setText(const QString& text, bool resetCursor = false);
    // The insertion point to the start of the text.
    void resetCursor();
    // The caller's focus flag. True takes the keyboard focus when the field
    // is not its window's focus widget and then reports focusGained.
    void setFocused(bool focused);
    // The selected characters exactly, line breaks as "\n".
    QString selectedText() const;
    // Whether the field is its window's focus widget (also while the window
    // itself is inactive).
    bool holdsFocus() const;

signals:
    // After every change made in the field (not by setText), the whole text.
    void textEdited(const QString& text);
    // The selection changed to a range that is not empty.
    void selectedTextChanged(const QString& selectedText);
    // Tab, with the selected text (empty for an insertion point).
    void tabPressed(const QString& selectedText);
    // The field gained the focus: the caller's focus flag becomes true. Always
    // followed by focusGained.
    void focusReported();
    void focusGained();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void queueFocusReport();
    void queueFocusGained();
    void selectionMaybeChanged(bool force = false);

    QString m_fieldName;
    bool m_applying = false;
    bool m_editing = false;
    int m_lastAnchor = 0;
    int m_lastPosition = 0;
};

} // namespace cardora
