#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class QScrollArea;

namespace cardora {

class DeckNode;
class DeckNodeView;

// The pop-up of the deck picker: "Select Deck", a divider and the deck tree
// in a scroll area 300 wide and 100 to 400 high. It closes on a click
// outside it (a click on its anchor closes it without reopening it) and on
// Escape.
class DeckPickerPopover : public QFrame {
    Q_OBJECT
public:
    DeckPickerPopover(const QList<DeckNode*>& roots, const QString& selectedDeck, QWidget* anchor);

    void setSelectedDeck(const QString& selectedDeck);
    // Places the pop-up under its anchor (above it when the screen ends
    // below) and shows it.
    void popUp();

signals:
    void chosen(const QString& fullPath);
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fitHeight();

    QPointer<QWidget> m_anchor;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QList<DeckNodeView*> m_rootViews;
};

} // namespace cardora
