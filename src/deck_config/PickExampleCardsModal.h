#pragma once

#include "deck_config/PickExampleCardsViewModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace cardora {

class AnkiConnectService;
class ChromelessButton;
class NoteRowView;

// The panel in which the user ticks notes of a deck in Anki as its sample
// cards. It loads the notes when it first comes on screen (and on refresh),
// filters them by the search text, and reports the ticked notes, turned into
// cards, to the host after every change and on save.
class PickExampleCardsModal : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize panelSize{700, 520};

    // pickedCards: the configuration's cards that came from notes, kept for
    // ticked notes that are not loaded. anki must outlive the picker.
    PickExampleCardsModal(const QString& deckName, const QList<qint64>& initiallySelectedIds,
                          int existingManualCardCount, const QList<SampleCard>& pickedCards,
                          const PickExampleCardsViewModel::Callbacks& callbacks, AnkiConnectService& anki,
                          QWidget* parent = nullptr);
    ~PickExampleCardsModal() override;

    PickExampleCardsViewModel& viewModel() const { return *m_model; }
    QSize sizeHint() const override { return panelSize; }

    // For tests.
    QLineEdit* searchField() const { return m_search; }
    QLabel* countLabel() const { return m_count; }
    QLabel* limitLabel() const { return m_limit; }
    QLabel* manualLabel() const { return m_manual; }
    ChromelessButton* clearButton() const { return m_clear; }
    ChromelessButton* saveButton() const { return m_save; }
    ChromelessButton* refreshButton() const { return m_refresh; }
    ChromelessButton* closeButton() const { return m_close; }
    QStackedWidget* content() const { return m_content; }
    QList<NoteRowView*> rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSearchRow();
    QWidget* buildContent();
    void rebuildRows();
    void refreshRows();
    void showContent();

    PickExampleCardsViewModel* m_model;
    bool m_loadedOnce = false;
    QPointer<QWidget> m_previousFocus;
    ChromelessButton* m_refresh = nullptr;
    ChromelessButton* m_close = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_limit = nullptr;
    QLabel* m_manual = nullptr;
    ChromelessButton* m_clear = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loadingPage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_errorPage = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QList<QPointer<NoteRowView>> m_rows;
    ChromelessButton* m_save = nullptr;
};

} // namespace cardora
