/*
 * Wraps a text editor in a rounded box whose outline shows the focus. The flag changes in two
 * ways: the owner calls setFocused, which is silent, or the event filter sees the editor gain or
 * lose focus and emits focusChanged.
 */
#include "deck_config/OutlinedTextEditor.h"

#include "controls/FocusAwareTextEditor.h"
#include "controls/Layout.h"
#include "controls/Theme.h"

#include <QEvent>

namespace cardora {

OutlinedTextEditor::OutlinedTextEditor(const QString& fieldName, int editorHeight, QWidget* parent)
    : RoundedBox(parent), m_editor(new FocusAwareTextEditor(fieldName))
{
    setRadius(16);
    // As tall as the editor and its inset, whatever room the column has.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFill(Theme::textBackground());
    m_editor->setObjectName(fieldName);
    m_editor->setFixedHeight(editorHeight);
    m_editor->installEventFilter(this);
    layout::column(this, 0, QMargins(8, 8, 8, 8))->addWidget(m_editor);
    setFocused(false);
}

void OutlinedTextEditor::setFocused(bool focused)
{
    m_focused = focused;
    setStroke(focused ? Theme::blue() : Theme::withOpacity(Theme::blue(), 0.3), focused ? 2 : 1);
}

bool OutlinedTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // When the owner has already set the flag, the matching focus event emits nothing, so the
        // two cannot keep answering each other.
        if (focused != m_focused) {
            setFocused(focused);
            emit focusChanged(focused);
        }
    }
    return RoundedBox::eventFilter(watched, event);
}

} // namespace cardora
