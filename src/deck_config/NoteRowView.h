#pragma once

#include "anki/NoteInfo.h"

#include <QWidget>

#include <functional>

namespace cardora {

class ChromelessButton;

// One note in the example-card picker: a check box (the only part that
// reacts to clicks), the note type, and the question and answer the note
// would become, shown as stored in Anki, at most three lines each.
class NoteRowView : public QWidget {
    Q_OBJECT
public:
    NoteRowView(const NoteInfo& note, bool isSelected, std::function<void()> onToggle, QWidget* parent = nullptr);

    qint64 noteId() const { return m_noteId; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    ChromelessButton* checkbox() const { return m_checkbox; }

    // "checkmark.square.fill" when ticked, else "square".
    static QString checkboxImage(bool isSelected);

private:
    qint64 m_noteId;
    bool m_selected = false;
    ChromelessButton* m_checkbox;
};

} // namespace cardora
