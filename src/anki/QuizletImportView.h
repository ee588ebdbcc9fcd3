#pragma once

#include <QCoroTask>
#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace cardora {

class AnkiConnectService;
class ChromelessButton;
class RoundedBox;
class SymbolLabel;
class TabAwareTextEditor;

// The settings page that imports a study set exported from Quizlet into a
// new Anki deck: paste box, deck name, card type, status panel and button.
class QuizletImportView : public QWidget {
    Q_OBJECT
public:
    struct ImportStatus {
        enum class Kind { idle, importing, success, error };
        Kind kind = Kind::idle;
        int cardCount = 0;  // success: notes added
        int totalCount = 0; // success: cards parsed
        QString message;    // error: the line under the headline

        static ImportStatus idle() { return {}; }
        static ImportStatus importing() { return {Kind::importing, 0, 0, {}}; }
        static ImportStatus success(int added, int total) { return {Kind::success, added, total, {}}; }
        static ImportStatus error(const QString& message) { return {Kind::error, 0, 0, message}; }
        bool operator==(const ImportStatus&) const = default;
    };

    // anki: the client the cards go through; it must outlive the page.
    explicit QuizletImportView(AnkiConnectService& anki, QWidget* parent = nullptr);

    QString importText() const { return m_importText; }
    QString deckName() const { return m_deckName; }
    QString selectedCardType() const { return m_selectedCardType; }
    bool reverseCards() const { return m_reverseCards; }
    const ImportStatus& importStatus() const { return m_importStatus; }
    bool textEditorFocused() const { return m_textEditorFocused; }
    bool deckNameFocused() const { return m_deckNameFocused; }

    void setImportText(const QString& text);
    void setDeckName(const QString& name);

    bool canImport() const;
    void startImport();
    QCoro::Task<void> performImport();
    void selectCardType(const QString& title);
    static QString statusTitle(const ImportStatus& status);
    void resetForm();
    void moveFocusToDeckName();
    // The status as the panel and button show it (also for previews).
    void setImportStatus(const ImportStatus& status);

    static constexpr int resetDelayMs = 3000;
    // How long a success stays before the form empties (tests shorten it).
    void setResetDelay(int ms) { m_resetDelayMs = ms; }

signals:
    void importStatusChanged();
    void formChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildInstructions();
    QWidget* buildPasteSection();
    QWidget* buildDeckSection();
    QWidget* buildCardTypeSection();
    QWidget* buildStatusPanel();

    void refresh();
    void refreshFieldOutlines();

    AnkiConnectService& m_anki;
    QString m_importText;
    QString m_deckName;
    QString m_selectedCardType = QStringLiteral("Basic");
    bool m_reverseCards = false;
    ImportStatus m_importStatus;
    bool m_textEditorFocused = false;
    bool m_deckNameFocused = false;
    int m_importGeneration = 0;
    int m_resetDelayMs = resetDelayMs;
    const QColor m_settingsButtonColor;
    static constexpr qreal settingsButtonCornerRadius = 16;

    TabAwareTextEditor* m_editor = nullptr;
    RoundedBox* m_editorArea = nullptr;
    QLineEdit* m_deckField = nullptr;
    QList<RoundedBox*> m_options;
    RoundedBox* m_statusPanel = nullptr;
    SymbolLabel* m_statusSymbol = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusMessage = nullptr;
    ChromelessButton* m_importButton = nullptr;
};

} // namespace cardora
