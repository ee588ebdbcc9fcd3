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
// through its own saver (with its stroke-order note).
class CardSaver {
public:
    static inline const QString langCardDataMissing =
        QStringLiteral("Lang card data not found. Please generate the card first.");

    // The workflow keeps the drafted vocabulary card; it must outlive the saver.
    CardSaver(std::shared_ptr<AnkiConnectService> anki, LangCardWorkflow& langCards, QString mediaFolder,
              QUrl strokeDataUrl);

    // The new note's id; throws what Anki or the media folder raised.
    QCoro::Task<qint64> save(OverlayCoordinator::SaveRequest request);

private:
    QCoro::Task<qint64> saveVocabulary(OverlayCoordinator::SaveRequest request);
    QCoro::Task<qint64> saveBasic(OverlayCoordinator::SaveRequest request);

    std::shared_ptr<AnkiConnectService> m_anki;
    LangCardWorkflow& m_langCards;
    QString m_mediaFolder;
    QUrl m_strokeDataUrl;
};

} // namespace cardora
