#pragma once

#include "controls/DeckNode.h"

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>

class QLabel;

namespace cardora {

class DeckPickerPopover;
class SymbolLabel;

// The deck chooser: a compact button with the chosen deck in short form
// ("… > B > C") and a chevron; a click opens a pop-up with the decks as a
// collapsible tree. Choosing a row sets the selected deck to that row's full
// name and closes the pop-up.
//
// The tree is built once from the names given here; a caller with other
// names makes a new picker. Expansion lives in the nodes, so it survives
// closing and reopening the pop-up.
class HierarchicalDeckPicker : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString selectedDeck READ selectedDeck WRITE setSelectedDeck NOTIFY selectedDeckChanged)
    Q_PROPERTY(bool showingPopover READ showingPopover NOTIFY showingPopoverChanged)
public:
    explicit HierarchicalDeckPicker(const QStringList& availableDecks, const QString& selectedDeck = {},
                                    QWidget* parent = nullptr);
    ~HierarchicalDeckPicker() override;

    // The short form of a deck name for the button: the name itself up to
    // one level, "A > B" for two, "… > C > D" for more.
    static QString displayPath(const QString& deckName);

    QString selectedDeck() const { return m_selectedDeck; }
    // From the caller: shows the deck and marks its row (emits only on change).
    void setSelectedDeck(const QString& deck);
    QStringList availableDecks() const { return m_availableDecks; }
    const DeckTree& deckTree() const { return m_deckTree; }

    bool showingPopover() const;
    void showPopover();
    void hidePopover();
    // The open pop-up, or nullptr.
    QWidget* popover() const;

    // The button label's whole text before it is cut to fit.
    QString displayText() const { return displayPath(m_selectedDeck); }

signals:
    void selectedDeckChanged();
    // The user chose a row; also when it was already the selected one.
    void deckChosen(const QString& deck);
    void showingPopoverChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void choose(const QString& fullPath);
    void updateLabel();

    QStringList m_availableDecks;
    QString m_selectedDeck;
    DeckTree m_deckTree;
    QLabel* m_label;
    SymbolLabel* m_chevron;
    QPointer<DeckPickerPopover> m_popover;
};

} // namespace cardora
