#pragma once

#include "controls/RoundedBox.h"

namespace cardora {

class FocusAwareTextEditor;

// A multi-line field of the deck editor: the text editor inset by 8, on
// corners of 16, outlined in blue, 2 wide while it holds the focus and a
// faint 1 otherwise.
class OutlinedTextEditor : public RoundedBox {
    Q_OBJECT
public:
    OutlinedTextEditor(const QString& fieldName, int editorHeight, QWidget* parent = nullptr);

    FocusAwareTextEditor* editor() const { return m_editor; }
    bool isFocused() const { return m_focused; }
    // The outline follows this flag (the owner's focus state).
    void setFocused(bool focused);

signals:
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusAwareTextEditor* m_editor;
    bool m_focused = false;
};

} // namespace cardora
