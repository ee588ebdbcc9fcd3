#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace cardora {

// What the card editor needs of the language and image workflows: base
// forms, spoken sentences, the media folder, the image-search browser and
// the image-occlusion notes. The shell hands the overlay an implementation.
class OverlayLanguageWorkflows {
public:
    virtual ~OverlayLanguageWorkflows();

    // The word's base form; throws the AI client's error.
    virtual QCoro::Task<QString> requestBaseForm(QString word, QString languageCode) = 0;
    // A local MP3 file of the spoken text, or nothing when speech failed.
    virtual QCoro::Task<std::optional<QString>> generateAudio(QString text, QString languageCode, QString gender) = 0;
    // Copies the audio into the media folder; returns its file name there. Throws on failure.
    virtual QCoro::Task<QString> cacheAudio(QString audioPath, QString word, QString languageCode,
                                            std::optional<QString> suffix) = 0;
    // Writes the image into the media folder as "<language>_<word>_image.jpg"
    // (word reduced to letters and digits), as a card stores it: a picture a
    // card cannot show as it is is written as PNG here, once. A file of the
    // folder holding other bytes keeps them; the picture gets a name of its
    // own. Returns the file name. Throws when the data is no image or cannot
    // be written.
    virtual QCoro::Task<QString> cacheImage(QByteArray data, QString word, QString languageCode) = 0;
    // The folder the cached files live in.
    virtual QString mediaFolder() const = 0;
    // Plays a file of the media folder once.
    virtual void playGrammarAudio(const QString& filename) = 0;
    // The image search for the pending vocabulary card (nothing without one).
    virtual void openImageSearchBrowser() = 0;
    virtual void openBrowserWindow(const QString& query) = 0;
    // Recognises the diagram's labels and makes the notes; on success it
    // dismisses the overlay, on failure it writes the overlay's AI error.
    virtual QCoro::Task<void> createImageOcclusionCards(QByteArray imageData, QString deckName) = 0;
};

} // namespace cardora
