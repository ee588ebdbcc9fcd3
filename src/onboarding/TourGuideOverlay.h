#pragma once

#include "onboarding/DeckConfigStep.h"

#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace cardora {

class TourPopupBubble;

// The tour's first bubble over the deck list. It covers the area it is
// given and centres the bubble near its top; unless the step is modal it
// lets every click through to the rows below.
class TourGuideOverlay : public QWidget {
    Q_OBJECT
public:
    TourGuideOverlay(DeckConfigStep step, QMap<QString, QRectF> componentFrames, bool isModalStep,
                     std::function<void()> onNext, QWidget* parent = nullptr);

    TourPopupBubble* bubble() const { return m_bubble; }
    // The bubble's opacity: 0 until the overlay is first shown, then fading to 1.
    double popupOpacity() const { return m_popupOpacity; }
    // The bubble's scale about its centre: 0.9 until shown, then growing to 1.
    double popupScale() const { return m_popupScale; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeBubble();

    DeckConfigStep m_step;
    TourPopupBubble* m_bubble;
    double m_popupOpacity = 0;
    double m_popupScale = 0.9;
    bool m_shown = false;
};

} // namespace cardora
