#pragma once

#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;

namespace cardora {

class ChromelessButton;
class DeckConfigDetailViewModel;
class OutlinedTextEditor;

// One sample card of the deck editor: "Card n" with a delete button, and its
// question and answer. The row is tied to its card by id, never by position:
// it reads and writes that card through the view model, and once the card
// has left the working copy it writes nothing.
class SampleCardRow : public QWidget {
    Q_OBJECT
public:
    SampleCardRow(const QUuid& cardId, int index, DeckConfigDetailViewModel& model, std::function<void()> onDelete,
                  QWidget* parent = nullptr);

    QUuid cardId() const { return m_cardId; }
    int index() const { return m_index; }
    // The number in the title and in the fields' names.
    void setIndex(int index);
    // Shows the card's current texts (the fields keep their cursor when unchanged).
    void refresh();

    OutlinedTextEditor* questionEditor() const { return m_question; }
    OutlinedTextEditor* answerEditor() const { return m_answer; }
    ChromelessButton* deleteButton() const { return m_delete; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUuid m_cardId;
    int m_index;
    DeckConfigDetailViewModel& m_model;
    QLabel* m_title;
    ChromelessButton* m_delete;
    OutlinedTextEditor* m_question;
    OutlinedTextEditor* m_answer;
};

} // namespace cardora
