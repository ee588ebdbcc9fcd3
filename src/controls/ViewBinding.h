#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>

#include <functional>

// How views follow their view models. A view model is a QObject without
// widgets: every field is a Q_PROPERTY with a getter, a setter and its own
// NOTIFY signal. A view calls bind() once per field it shows; the view model
// never knows its views.
namespace cardora::binding {

// Runs apply(value) now and after every change signal of the field. The
// connection dies with either the model or the receiver (the view).
template <typename Model, typename Value, typename Signal, typename Apply>
QMetaObject::Connection bind(Model* model, Value (Model::*getter)() const, Signal changed, QObject* receiver,
                             Apply apply)
{
    apply(std::invoke(getter, model));
    return QObject::connect(model, changed, receiver, [model, getter, apply] { apply(std::invoke(getter, model)); });
}

// Two-way text: the model's value shows in the field, the user's edits go to
// the model. The field is only rewritten when it differs, so typing keeps the
// cursor where it is.
template <typename Model, typename Signal>
void bindText(QLineEdit* field, Model* model, QString (Model::*getter)() const, void (Model::*setter)(const QString&),
              Signal changed)
{
    bind(model, getter, changed, field, [field](const QString& value) {
        if (field->text() != value)
            field->setText(value);
    });
    QObject::connect(field, &QLineEdit::textEdited, model, [model, setter](const QString& text) {
        std::invoke(setter, model, text);
    });
}

template <typename Model, typename Signal>
void bindText(QPlainTextEdit* editor, Model* model, QString (Model::*getter)() const,
              void (Model::*setter)(const QString&), Signal changed)
{
    bind(model, getter, changed, editor, [editor](const QString& value) {
        if (editor->toPlainText() != value)
            editor->setPlainText(value);
    });
    QObject::connect(editor, &QPlainTextEdit::textChanged, model, [editor, model, getter, setter] {
        const QString text = editor->toPlainText();
        if (std::invoke(getter, model) != text)
            std::invoke(setter, model, text);
    });
}

// Two-way check state of a switch or check box.
template <typename Model, typename Signal>
void bindChecked(QAbstractButton* button, Model* model, bool (Model::*getter)() const, void (Model::*setter)(bool),
                 Signal changed)
{
    bind(model, getter, changed, button, [button](bool value) {
        if (button->isChecked() != value)
            button->setChecked(value);
    });
    QObject::connect(button, &QAbstractButton::toggled, model, [model, getter, setter](bool checked) {
        if (std::invoke(getter, model) != checked)
            std::invoke(setter, model, checked);
    });
}

} // namespace cardora::binding
