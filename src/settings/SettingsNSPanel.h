#pragma once

#include "base/RestingWrite.h"
#include "controls/BackgroundDrag.h"

#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QWindow;

namespace cardora {

class PreferencesManager;
class WindowActivation;

// The settings window: one frameless top-level window on its own rounded
// background. It moves when dragged by any part that is not a control or
// text, closes on Ctrl+"," (other modifiers may be held too), stores its
// position once a move of the user's comes to rest, and hides while another
// application is active unless told not to (it shows again when settings
// are asked for; by itself only when an action the user started in it, such
// as a sign-in, ends after it was hidden, so its outcome is seen).
class SettingsNSPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 24;

    explicit SettingsNSPanel(PreferencesManager& preferences, QWidget* parent = nullptr);
    ~SettingsNSPanel() override;

    // Puts the window at the stored position, moved inside the screen it is
    // on, or centres it when none is stored or the stored one lies on no
    // screen. Nothing is written.
    void restorePosition();
    // Centres the window on the screen it is on (or the primary one); a
    // move like any other, so it is stored.
    void centre();

    // An action the user started here (a sign-in and its keyring write)
    // is running; a window hidden meanwhile comes back when it ends.
    void setUserActionRunning(bool running);

    // The platform's facility for floating panels: a drag by the background
    // asks it where the pointer is on the display server, and it hands the
    // window to the window manager. Without it, only the events read so far
    // tell, and Qt hands the window over.
    void setWindowActivation(std::shared_ptr<const WindowActivation> activation);

    // How long Cardora must stay inactive before the window counts as left:
    // the focus can go and come back within one busy moment of the window
    // manager (a menu's grab released, a window raised), which is no leaving.
    static constexpr int leaveGraceMs = 300;

    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool hides) { m_hidesOnDeactivate = hides; }

    // A press here may start moving the window: not on a control, a text or
    // anything inside one.
    bool isBackgroundHit(const QPoint& position) const;
    // Whether the key closes the window.
    static bool isCloseShortcut(int key, Qt::KeyboardModifiers modifiers);
    // The origin that keeps frame inside area (its top-left corner when it is larger).
    static QPoint keptInside(const QRect& frame, const QRect& area);

signals:
    // A move of the user's has come to rest and its position was handed to
    // the settings store.
    void moveStored();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPoint centredPosition() const;
    void applicationStateChanged(Qt::ApplicationState state);
    void left();

    PreferencesManager& m_preferences;
    bool m_hidesOnDeactivate = true;
    bool m_actionRunning = false;
    bool m_hiddenDuringAction = false;
    // Had the keyboard since it was shown: only then is another program
    // becoming active the user leaving it.
    bool m_activeSinceShown = false;
    // Runs while Cardora is inactive, until it counts as left.
    QTimer m_leaving;
    // A move by our own placement is not the user's: it is not stored.
    std::optional<QPoint> m_placedAt;
    // The position of the user's last move, once the window rests.
    RestingWrite m_positionWrite;
    BackgroundDrag m_drag{this};
};

} // namespace cardora
