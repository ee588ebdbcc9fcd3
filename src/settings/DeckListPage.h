#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace cardora {

class ChromelessButton;
class HierarchicalDeckListView;
class SettingsViewModel;

// The Deck Configuration page: the decks Anki reported as a tree with a
// "Configure" button per row, a refresh button, the empty state when there
// are no decks, and the tour bubble while the guided configuration waits for
// a deck to be chosen.
class DeckListPage : public QWidget {
    Q_OBJECT
public:
    // makeTourGuide makes the bubble; without it a plain one stands in.
    DeckListPage(SettingsViewModel& model, std::function<QWidget*()> makeTourGuide, QWidget* parent = nullptr);

    HierarchicalDeckListView* deckList() const;
    QWidget* emptyState() const { return m_empty; }
    ChromelessButton* refreshButton() const { return m_refresh; }
    QWidget* tourGuide() const { return m_tourGuide; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildList();
    void showTourGuide();

    SettingsViewModel* m_model;
    std::function<QWidget*()> m_makeTourGuide;
    QWidget* m_deckArea;
    QWidget* m_empty;
    ChromelessButton* m_refresh;
    ChromelessButton* m_spinner;
    QPointer<HierarchicalDeckListView> m_list;
    QPointer<QWidget> m_tourGuide;
};

} // namespace cardora
