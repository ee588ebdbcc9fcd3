#pragma once

#include "onboarding/DeckConfigStep.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace cardora {

class OnboardingState;
class RoundedBox;

// One step of the guided deck configuration over the settings window: the
// window dimmed except for a lit hole around the editor part the step is
// about, and a card explaining it with an arrow to that part. The dim layer
// (this widget) lets every click through to the controls below; the card
// and the arrow are sibling widgets that take clicks. "Got it" calls onNext;
// the step itself is the host's to change.
class DeckConfigTourOverlay : public QWidget {
    Q_OBJECT
public:
    // What tells the five steps apart.
    struct Spec {
        DeckConfigStep step;
        QString componentId;   // the frame the editor reports for the step's target
        QString symbol;
        QString title;
        QString message;
        QString instruction;
        bool cardBelowTarget;  // arrow above the card, pointing up
        double offset;         // card centre from the target's bottom (below) or top (above)
        double centreWithoutTarget; // y of the card's centre when no frame is known
        bool withoutTargetFromBottom; // ... counted from the bottom edge
        bool hasButton;
    };

    static constexpr double holeMargin = 16;
    static constexpr double holeRadius = 18;
    static constexpr double arrowWidth = 24;
    static constexpr double arrowHeight = 12;

    // The lit hole around a target.
    static QRectF holeRect(const QRectF& target);
    static double cardWidth(double windowWidth);
    // The centre of the card-and-arrow stack.
    static QPointF popupCentre(const Spec& spec, const std::optional<QRectF>& target, const QSizeF& window);
    // Where the card and its arrow go for a card of the given height: on
    // the step's side of the target; where the window has no room there, on
    // the other side; where neither has room, inside the window without an
    // arrow. The card never leaves the window.
    struct Placement {
        QRectF card;
        std::optional<QRectF> arrow;
        bool arrowPointsUp = false;
    };
    static Placement placement(const Spec& spec, const std::optional<QRectF>& target, const QSizeF& window,
                               double cardHeight);
    static QRectF cardRect(const Spec& spec, const std::optional<QRectF>& target, const QSizeF& window,
                           double cardHeight);
    static std::optional<QRectF> arrowRect(const Spec& spec, const std::optional<QRectF>& target,
                                           const QSizeF& window, double cardHeight);
    // The least room kept between the card and the window's edges.
    static constexpr double windowMargin = 8;

    // parent: the settings window's content, whose coordinates the frames use.
    DeckConfigTourOverlay(const Spec& spec, OnboardingState& state, std::function<void()> onNext, QWidget* parent);
    ~DeckConfigTourOverlay() override;

    const Spec& spec() const { return m_spec; }
    bool showPopup() const { return m_showPopup; }
    std::optional<QRectF> target() const;
    // The part of the target the spotlight lights: inside the editor's view.
    std::optional<QRectF> litTarget() const;
    QWidget* card() const;
    QWidget* arrow() const;
    QAbstractButton* nextButton() const { return m_next; }

    // How long after being shown the card appears.
    static constexpr int revealDelayMs = 50;
    // ... and how long it takes to grow in.
    static constexpr int revealMs = 400;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();
    void reveal();

    Spec m_spec;
    QPointer<OnboardingState> m_state;
    std::function<void()> m_onNext;
    bool m_showPopup = false;
    double m_revealScale = 1.0;
    QPointer<RoundedBox> m_card;
    QPointer<QLabel> m_arrow;
    std::optional<bool> m_arrowPointsUp;
    QAbstractButton* m_next = nullptr;
};

} // namespace cardora
