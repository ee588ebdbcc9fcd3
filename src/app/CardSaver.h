#pragma once

#include "overlay/OverlayCoordinator.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>

namespace cardora {

class AnkiConnectService;
class LangCardWorkflow;

// Turns the editor's card into a note in Anki: the text written as field
// text once, its picture and sound uploaded first, a vocabulary card
// through its own saver (with its stroke-order note). The media folder may
// have been emptied since the card was drafted: a sound it lost never fails
// the save, the note goes up without it and the result's notice says so.
class CardSaver {
public:
    static inline const QString langCardDataMissing =
        QStringLiteral("Lang card data not found. Please generate the card first.");

    // The workflow keeps the drafted vocabulary card; it must outlive the saver.
    CardSaver(std::shared_ptr<AnkiConnectService> anki, LangCardWorkflow& langCards, QString mediaFolder,
              QUrl strokeDataUrl);

    // The new note; throws what Anki or the media folder raised.
    QCoro::Task<OverlayCoordinator::SavedCard> save(OverlayCoordinator::SaveRequest request);

private:
    QCoro::Task<OverlayCoordinator::SavedCard> saveVocabulary(OverlayCoordinator::SaveRequest request);
    QCoro::Task<OverlayCoordinator::SavedCard> saveBasic(OverlayCoordinator::SaveRequest request);

    std::shared_ptr<AnkiConnectService> m_anki;
    LangCardWorkflow& m_langCards;
    QString m_mediaFolder;
    QUrl m_strokeDataUrl;
};

} // namespace cardora
