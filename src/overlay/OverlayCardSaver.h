#pragma once

#include "overlay/OverlayCoordinator.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace cardora {

class OverlayEditorState;

// The editor's three save roads: a dropped diagram to the image-occlusion
// workflow, a card with a picture through the media folder, every other
// card straight to the save step. The state shows the outcome.
class OverlayCardSaver {
public:
    explicit OverlayCardSaver(OverlayEditorState& state) : m_state(state) {}

    void createCard();
    void createCardWithImage(const QString& imageFilename);
    // The extra stroke-order card: a vocabulary card with the switch on in a
    // Chinese or Japanese deck.
    bool strokeOrderFlag() const;

private:
    void startSave(OverlayCoordinator::SaveRequest request);
    static QCoro::Task<void> cacheEditorImage(QPointer<OverlayEditorState> self, QByteArray imageData);
    static QCoro::Task<void> runImageOcclusion(QPointer<OverlayEditorState> self, QByteArray imageData,
                                               QString deckName);

    OverlayEditorState& m_state;
};

} // namespace cardora
