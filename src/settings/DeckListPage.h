#pragma once

#include <QPointer>
#include <QWidget>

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
    explicit DeckListPage(SettingsViewModel& model, QWidget* parent = nullptr);
    ~DeckListPage() override;

    HierarchicalDeckListView* deckList() const;
    QWidget* emptyState() const { return m_empty; }
    ChromelessButton* refreshButton() const { return m_refresh; }
    QWidget* tourGuide() const { return m_tourGuide; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildList();
    void showTourGuide();
    QWidget* tourGuideHost();
    // Where the bubble's overlay goes, in the host's coordinates.
    QRect tourGuideArea(QWidget* host) const;
    void placeTourGuide();

    SettingsViewModel* m_model;
    QWidget* m_deckArea;
    // Room above the rows for the tour's bubble, so it covers none of them.
    QWidget* m_tourSpace;
    QWidget* m_empty;
    ChromelessButton* m_refresh;
    ChromelessButton* m_spinner;
    QPointer<HierarchicalDeckListView> m_list;
    QPointer<QWidget> m_tourGuide;
    QPointer<QWidget> m_tourGuideHost;
};

} // namespace cardora
