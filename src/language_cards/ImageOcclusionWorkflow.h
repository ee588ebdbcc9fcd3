#pragma once

#include "ai/TextRegion.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace cardora {

class AnkiConnectService;
class ImageOcclusionMedia;
class ImageOcclusionPresenter;
class ImageOcclusionService;
class PreferencesManager;

// The road of a dropped diagram to Anki: find the labels, upload the image
// and one set of masks per label, add one "Image Occlusion Enhanced" note per
// label, then close the editor. Every step waits for the one before; the
// first failure ends the run and becomes the editor's message.
class ImageOcclusionWorkflow {
public:
    static constexpr const char* modelName = "Image Occlusion Enhanced";

    // The collaborators must outlive the workflow. A run still waiting when
    // the workflow is destroyed ends quietly at its next step.
    ImageOcclusionWorkflow(ImageOcclusionService& service, const AnkiConnectService& anki, ImageOcclusionMedia& media,
                           const PreferencesManager& preferences, ImageOcclusionPresenter& presenter);

    // Never throws: a failure is shown in the editor, which stays open.
    QCoro::Task<void> createImageOcclusionCards(QByteArray imageData, QString deckName);
    // The notes of one mode, for a diagram of the media folder Anki already
    // holds under the same name; throw on the first failure.
    QCoro::Task<void> createHideAllCards(QString baseImageName, QList<TextRegion> labels, QString deckName);
    QCoro::Task<void> createHideOneCards(QString baseImageName, QList<TextRegion> labels, QString deckName);

    // The editor's sentence for a failed run.
    static QString messageFor(const std::exception& error);
    // 32 upper-case hexadecimal digits, new for every run.
    static QString newBatchId();

private:
    struct Links {
        // Expires with the workflow; checked after every wait before a
        // collaborator is touched.
        std::weak_ptr<const void> alive;
        ImageOcclusionService* service;
        const AnkiConnectService* anki;
        ImageOcclusionMedia* media;
        const PreferencesManager* preferences;
        ImageOcclusionPresenter* presenter;
    };

    static QCoro::Task<void> runCards(Links links, QByteArray imageData, QString deckName);
    // baseImageName is the diagram's file in the media folder, storedImageName
    // the name Anki holds it under.
    static QCoro::Task<void> makeNotes(Links links, QString baseImageName, QString storedImageName,
                                       QList<TextRegion> labels, QString deckName, bool hideAll,
                                       std::optional<QSize> imageSize);

    std::shared_ptr<const void> m_alive;
    Links m_links;
};

} // namespace cardora
