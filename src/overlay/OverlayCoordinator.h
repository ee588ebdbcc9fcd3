#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace cardora {

// What the card editor needs of the application shell. The shell implements
// it; the overlay never reaches a service itself. Operations returning a task
// are started by the editor and not awaited unless said otherwise.
class OverlayCoordinator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~OverlayCoordinator() override;

    // One card as the editor hands it to the save step.
    struct SaveRequest {
        QString cardType;
        QString front;
        QString back;
        QString deckName;
        std::optional<QString> imageFilename;   // in the media folder
        bool addStrokeOrder = false;
        std::optional<QString> audioFilename;   // in the media folder; its sound reference is in the back
    };
    // A saved note. notice: what the editor tells the user when the note
    // went up without some of the card's media (the media folder lost it).
    struct SavedCard {
        qint64 noteId = 0;
        std::optional<QString> notice;
    };

    // "Checking...", "Connected", "Anki is not running" or "AnkiConnect not installed".
    virtual QString ankiStatus() const = 0;
    // Signed in: a user profile is loaded and the session is authenticated.
    virtual bool isSignedIn() const = 0;
    // The language code of the pending vocabulary draft, if there is one.
    virtual std::optional<QString> pendingLangCardLanguageCode() const = 0;

    // Forget the card type a running draft was requested for, so the shell
    // drops that draft when it arrives.
    virtual void clearCurrentGenerationCardType() = 0;
    // Closes the image-search browser window when one is open.
    virtual void closeBrowserWindow() = 0;
    // The settings window on its deck-configuration page.
    virtual void openSettings() = 0;
    // The AnkiConnect set-up help window.
    virtual void showAnkiConnectInstructions() = 0;
    // Hides the overlay and gives the focus back to the application that had it.
    virtual void dismissOverlay() = 0;

    // Sets ankiStatus again (and refreshes the deck list when connected).
    virtual QCoro::Task<void> checkAnkiConnection() = 0;
    // Whether Anki has an image-occlusion note type; false when Anki cannot be reached.
    virtual QCoro::Task<bool> isImageOcclusionAvailable() = 0;
    virtual QCoro::Task<void> refreshRecentCards(QString deckName) = 0;
    // A new draft of the text as the card type, for the overlay's deck or the given one.
    virtual QCoro::Task<void> regenerateFlashcard(QString text, QString cardType) = 0;
    virtual QCoro::Task<void> regenerateForDeck(QString text, QString cardType, QString deckName) = 0;
    virtual QCoro::Task<void> startReverseGeneration() = 0;
    // Saves the note; returns it or throws the error to show.
    virtual QCoro::Task<SavedCard> saveCardToAnki(SaveRequest request) = 0;

signals:
    void ankiStatusChanged();
};

} // namespace cardora
