/*
 * A plain-text editor that catches an unmodified Tab in keyPressEvent() and leaves other keys to
 * QPlainTextEdit. textEdited follows textChanged, so it also reports text set by setText(), not
 * just typing.
 */
#include "controls/TabAwareTextEditor.h"

#include "controls/Theme.h"

#include <QKeyEvent>

namespace cardora {

TabAwareTextEditor::TabAwareTextEditor(QWidget* parent) : TabAwareTextEditor({}, parent) {}

TabAwareTextEditor::TabAwareTextEditor(std::function<void()> onTabPressed, QWidget* parent)
    : QPlainTextEdit(parent), m_onTabPressed(std::move(onTabPressed))
{
    setFont(Theme::monospacedFont(TextStyle::body));
    setFrameShape(QFrame::NoFrame);
    // If Tab changed the focus, QWidget would use it up before keyPressEvent() sees it.
    setTabChangesFocus(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::label());
    setPalette(colours);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { emit textEdited(toPlainText()); });
}

QString TabAwareTextEditor::text() const
{
    return toPlainText();
}

void TabAwareTextEditor::setText(const QString& text)
{
    const QString shown = toPlainText();
    // The cheap comparison comes first; the second treats "é" as one code point or as "e" plus
    // accent alike.
    if (shown == text || shown.normalized(QString::NormalizationForm_C) == text.normalized(QString::NormalizationForm_C))
        return;
    setPlainText(text);
}

void TabAwareTextEditor::setOnTabPressed(std::function<void()> onTabPressed)
{
    m_onTabPressed = std::move(onTabPressed);
}

void TabAwareTextEditor::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag only tells where the key sits. Shift, Ctrl or Alt still send Tab to the base
    // class.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        event->accept();
        emit tabPressed();
        if (m_onTabPressed)
            m_onTabPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace cardora
