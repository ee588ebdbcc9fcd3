#pragma once

#include "anki/NoteInfo.h"
#include "model/SampleCard.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace cardora {

class AnkiConnectService;

// The example-card picker's state: the deck's notes loaded from Anki, the
// client-side search and the ticked notes, which it turns into sample cards
// and reports to its host after every change. It stores nothing itself.
class PickExampleCardsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deckName READ deckName CONSTANT)
    Q_PROPERTY(int existingManualCardCount READ existingManualCardCount CONSTANT)
    Q_PROPERTY(int selectionLimit READ selectionLimit CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QList<cardora::NoteInfo> allNotes READ allNotes WRITE setAllNotes NOTIFY allNotesChanged)
    Q_PROPERTY(QList<qint64> selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // Derived, each notified when a source changes.
    Q_PROPERTY(QList<cardora::NoteInfo> filteredNotes READ filteredNotes NOTIFY filteredNotesChanged)
    Q_PROPERTY(bool exceedsLimit READ exceedsLimit NOTIFY exceedsLimitChanged)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY saveTitleChanged)

public:
    static constexpr int maxSampleCards = 10;
    static constexpr int maxNotes = 200;
    static constexpr int notesPerRequest = 50;

    struct Callbacks {
        std::function<void(const QList<qint64>&, const QList<SampleCard>&)> onSelectionChange;
        std::function<void(const QList<qint64>&, const QList<SampleCard>&)> onSave;
        std::function<void()> onClose;
    };

    // pickedCards: the configuration's cards taken from notes; a ticked note
    // that is not loaded (yet) hands back its card from here.
    PickExampleCardsViewModel(const QString& deckName, const QList<qint64>& initiallySelectedIds,
                              int existingManualCardCount, const QList<SampleCard>& pickedCards,
                              AnkiConnectService& anki, QObject* parent = nullptr);

    void connectCallbacks(const Callbacks& callbacks);

    // The host's ids after it kept a published selection: they replace the
    // ticked notes (and pickedCards the cards kept for notes not loaded).
    void setInitiallySelectedIds(const QList<qint64>& ids, const QList<SampleCard>& pickedCards);

    QString deckName() const { return m_deckName; }
    QList<qint64> initiallySelectedIds() const { return m_initiallySelectedIds; }
    int existingManualCardCount() const { return m_existingManualCardCount; }
    // How many notes may be ticked: the free sample-card slots.
    int selectionLimit() const;
    bool isLoading() const { return m_isLoading; }
    QList<NoteInfo> allNotes() const { return m_allNotes; }
    // The ticked note ids, in the order they were ticked.
    QList<qint64> selected() const { return m_selected; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString searchText() const { return m_searchText; }

    void setIsLoading(bool value);
    void setAllNotes(const QList<NoteInfo>& value);
    void setSelected(const QList<qint64>& value);
    void setErrorMessage(const std::optional<QString>& value);
    void setSearchText(const QString& value);

    QList<NoteInfo> filteredNotes() const;
    bool exceedsLimit() const { return m_selected.size() > selectionLimit(); }
    QString saveTitle() const;
    bool isSelected(qint64 noteId) const { return m_selected.contains(noteId); }

    // What the host receives: the ticked ids and a card for each, made from
    // its loaded note or, when the note is not loaded, kept from pickedCards.
    QList<SampleCard> selectedCards() const;

    // Loads the deck's first 200 notes. The last load started wins; an older
    // one that ends later changes nothing. Never throws.
    QCoro::Task<void> loadExampleNotes();
    // Starts a load nobody awaits (the picker coming on screen, refresh).
    void startLoading();

    void toggleSelection(qint64 noteId);
    void clearSelection();
    void saveSelection();
    void close();

    // The question and answer a note stands for.
    static std::pair<QString, QString> noteToSampleCard(const QString& modelName,
                                                        const QMap<QString, NoteField>& fields);
    // {{c1::Paris}} → [Paris]
    static QString rewriteClozeMarkers(const QString& text);

signals:
    void isLoadingChanged();
    void allNotesChanged();
    void selectedChanged();
    void errorMessageChanged();
    void searchTextChanged();
    void filteredNotesChanged();
    void exceedsLimitChanged();
    void saveTitleChanged();

    void selectionChanged(const QList<qint64>& ids, const QList<cardora::SampleCard>& cards);
    void saveRequested(const QList<qint64>& ids, const QList<cardora::SampleCard>& cards);
    void closeRequested();

private:
    void publishSelection();

    QString m_deckName;
    QList<qint64> m_initiallySelectedIds;
    int m_existingManualCardCount;
    QList<SampleCard> m_pickedCards;
    AnkiConnectService& m_anki;
    bool m_isLoading = false;
    QList<NoteInfo> m_allNotes;
    QList<qint64> m_selected;
    std::optional<QString> m_errorMessage;
    QString m_searchText;
    quint64 m_loadGeneration = 0;
};

} // namespace cardora
