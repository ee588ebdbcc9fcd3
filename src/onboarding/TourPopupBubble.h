#pragma once

#include "onboarding/ArrowDirection.h"
#include "onboarding/DeckConfigStep.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace cardora {

// The tour's card: a symbol, a title and a message on the window colour,
// with an arrow above or below it pointing at its target.
class TourPopupBubble : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString icon;
        QString title;
        QString message;
        ArrowDirection arrowDirection = ArrowDirection::bottom;
        std::optional<QString> componentId; // the target's id in the reported frames
    };

    static constexpr int cardWidth = 540;
    static constexpr int arrowWidth = 20;
    static constexpr int arrowHeight = 10;
    // Room around the card for its shadow.
    static constexpr int shadowMargin = 12;

    // What the bubble says at a step; only selectDeck has a bubble of its own.
    static std::optional<Content> content(DeckConfigStep step);
    // Where the centre of the card-and-arrow stack goes in an area of the given size.
    static QPointF position(DeckConfigStep step, const QSizeF& containerSize);
    // The arrow's sideways shift: from the bubble's centre to the target's.
    static double arrowOffset(const std::optional<QRectF>& targetFrame, double bubbleCentreX);

    TourPopupBubble(DeckConfigStep step, std::optional<QRectF> targetFrame, QSizeF containerSize,
                    ArrowDirection arrowDirection, bool showButton, std::function<void()> onNext,
                    QWidget* parent = nullptr);

    DeckConfigStep step() const { return m_step; }
    ArrowDirection arrowDirection() const { return m_arrowDirection; }
    // The card's rectangle inside the bubble (the arrow takes the rest).
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeckConfigStep m_step;
    std::optional<QRectF> m_targetFrame;
    ArrowDirection m_arrowDirection;
    QWidget* m_card;
};

} // namespace cardora
