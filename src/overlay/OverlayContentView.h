#pragma once

#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayViewModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace cardora {

class CardTypePicker;
class ChromelessButton;
class FocusAwareTextEditor;
class HierarchicalDeckPicker;
class ImageDropZoneView;
class OverlayCoordinator;
class RoundedBox;
class SymbolLabel;

// The card editor of one showing: header, warning and progress rows, the
// Anki banner, deck and type choice with the switches, the rows of the card
// type, the question and answer fields, the status line, the sign-in row and
// the create button. It shows its editor state and view model (which it
// owns) and forwards the user's input to the state.
class OverlayContentView : public QWidget {
    Q_OBJECT
public:
    OverlayContentView(OverlayEditorState* state, OverlayViewModel* viewModel, OverlayCoordinator& coordinator,
                       QWidget* parent = nullptr);
    ~OverlayContentView() override;

    OverlayEditorState* state() const { return m_state; }
    OverlayViewModel* viewModel() const { return m_viewModel; }
    // The fields stand side by side in an editor under 500 high and for
    // grammar and image-occlusion cards; stacked otherwise.
    bool isSideBySide() const { return m_sideBySide; }
    // First focus once the panel is up.
    void appear();

    static QString frontLabel(const QString& cardType);
    static QString backLabel(const QString& cardType);
    static QString shortFrontLabel(const QString& cardType);
    static QString shortBackLabel(const QString& cardType);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildWarningRow(const QString& name);
    QWidget* buildGeneratingRow();
    QWidget* buildBanner();
    QWidget* buildSelectionRow();
    QWidget* buildStatusRow();
    QWidget* buildSignInRow();
    QWidget* buildCreateButton();
    void rebuildToggles();
    void rebuildCardArea();
    QWidget* buildQuestionField();
    QWidget* buildAnswerField();
    QWidget* wrapEditor(FocusAwareTextEditor* editor, bool front);
    void bindEditor(FocusAwareTextEditor* editor, bool front);
    void applyFocus();
    void updateRows();
    void updateBanner();
    void updateHeaderButtons();
    void updateCreateButton();
    void updateStatusRow();
    // A status line that fits stays one line; a longer one takes the row's
    // width and wraps.
    void fitStatusText();
    bool wantsSideBySide() const;

    QPointer<OverlayEditorState> m_state;
    QPointer<OverlayViewModel> m_viewModel;
    OverlayCoordinator& m_coordinator;
    bool m_sideBySide = true;
    bool m_applyingFocus = false;
    QString m_builtCardType;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_limitRow = nullptr;
    QLabel* m_limitText = nullptr;
    QWidget* m_generatingRow = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    ChromelessButton* m_installButton = nullptr;
    HierarchicalDeckPicker* m_deckPicker = nullptr;
    CardTypePicker* m_typePicker = nullptr;
    QWidget* m_toggleColumn = nullptr;
    QWidget* m_cardArea = nullptr;
    QWidget* m_statusRow = nullptr;
    // Tinted while the status line is a notice, clear for an action's outcome.
    RoundedBox* m_statusBox = nullptr;
    SymbolLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_signInRow = nullptr;
    ChromelessButton* m_createButton = nullptr;

    // Parts of the card area, rebuilt with it.
    QPointer<FocusAwareTextEditor> m_questionEditor;
    QPointer<FocusAwareTextEditor> m_answerEditor;
    QPointer<RoundedBox> m_questionBox;
    QPointer<RoundedBox> m_answerBox;
    QPointer<ImageDropZoneView> m_questionDropZone;
    QPointer<ImageDropZoneView> m_answerDropZone;
    QPointer<ImageDropZoneView> m_imageDropZone;
    QPointer<ChromelessButton> m_invertButton;
    QPointer<ChromelessButton> m_regenerateButton;
    QPointer<QWidget> m_translationRow;
    QPointer<QLabel> m_translationText;
};

} // namespace cardora
