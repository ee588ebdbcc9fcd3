#pragma once

#include "base/RestingWrite.h"
#include "controls/BackgroundDrag.h"
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayFrameRules.h"
#include "overlay/OverlayViewModel.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QKeyEvent;

namespace cardora {

class OnboardingState;
class OverlayCoordinator;
class OverlayLanguageWorkflows;
class PreferencesManager;
class WindowActivation;

// The floating card editor. Made once and kept for the life of the app; each
// showing builds a fresh view model and editor inside it. It keeps its frame
// in "window_state.json", sizes itself to the rows the editor shows, moves
// when dragged by its background and answers the Ctrl+, and Alt+letter keys.
class OverlayWindow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        PreferencesManager& preferences;
        OverlayCoordinator& coordinator;
        OverlayLanguageWorkflows& workflows;
        OnboardingState* onboarding = nullptr;
        // Nothing: Qt's own activation.
        std::shared_ptr<WindowActivation> activation;
    };

    explicit OverlayWindow(Services services);
    ~OverlayWindow() override;

    // A new card for the captured text; userTime is the X server time of the
    // hot key press (0 when unknown).
    void showOverlay(const std::optional<QString>& text, const QStringList& availableDecks, quint32 userTime = 0);
    // Writes a draft into the card shown now. With requestedFor, a draft
    // asked for another card (an earlier showing) is dropped.
    void updateContent(const QString& front, const QString& back, const OverlayViewModel* requestedFor = nullptr);
    void markAIGenerated(bool flag, const OverlayViewModel* requestedFor = nullptr);
    std::optional<QString> selectedDeck() const;
    void hideOverlay();

    // The card shown now; nullptr before the first showing and after a hide.
    OverlayViewModel* viewModel() const { return m_viewModel; }
    OverlayContentView* contentView() const { return m_contentView; }
    OverlayEditorState* editorState() const;
    bool imageOcclusionAvailable() const { return m_imageOcclusionAvailable; }
    // Anki's answer whether it has the occlusion note type; the card shown
    // falls back to Basic when it has not.
    void setImageOcclusionAvailable(bool available);
    QSize minimumWindowSize() const { return m_minimumWindowSize; }
    int previousMinimumHeight() const { return m_previousMinimumHeight; }

    // The editor's height report: the minimum height and the grown or shrunk
    // frame with its top edge in place.
    void updateWindowHeight(const OverlayFrameRules::HeightReport& report);

    // The window's margin around the painted panel, where the shadow falls
    // and the resize grips sit.
    static constexpr int shadowMargin = 10;
    // Whether the window draws its transparent shadow margin (a compositing
    // manager blends it), or fills itself with the panel.
    bool isComposited() const { return m_composited; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool isClickInTextView(const QPoint& position) const;
    Qt::Edges resizeEdges(const QPoint& position) const;
    bool handleKey(QKeyEvent* event);
    void applyMinimumHeight(int minimumHeight);
    void persistFrame();
    // Writes the frame when it differs from the one written last.
    void writeFrame();
    // Without a compositing manager the transparent shadow margin would
    // show black: the panel then fills the window, whose corners are cut.
    void followCompositor();
    void updateShape();
    static QCoro::Task<void> checkImageOcclusionNoteType(QPointer<OverlayWindow> self);

    Services m_services;
    QPointer<OverlayContentView> m_contentView;
    QPointer<OverlayViewModel> m_viewModel;
    std::optional<QString> m_currentSelectedDeck;
    BackgroundDrag m_drag{this};
    QSize m_minimumWindowSize{OverlayFrameRules::minimumWidth, OverlayFrameRules::baseMinimumHeight};
    int m_previousMinimumHeight = OverlayFrameRules::baseMinimumHeight;
    bool m_imageOcclusionAvailable = false;
    // The frame last written, so unchanged frames are not written again.
    QPoint m_savedPosition;
    QSize m_savedSize;
    bool m_persisting = false;
    // A move or resize of the user's started (its frame when it did), so the
    // frame it leaves is the user's change.
    bool m_userMovesFrame = false;
    QRect m_frameAtPress;
    // Whether the press became a drag (the pointer went the drag distance)
    // or a resize the window manager carries: a window manager tells the
    // frame it leaves only after the button is up.
    bool m_pressMovesFrame = false;
    bool m_composited = true;
    QTimer m_compositorCheck;
    RestingWrite m_frameWrite;
    // Key codes of the card-type keys, looked up once.
    std::optional<QList<std::optional<quint32>>> m_typeKeyCodes;
};

} // namespace cardora
