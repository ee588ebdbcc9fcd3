/*
 * Stands in for the two interfaces the overlay calls out to, with bodies that return fixed values,
 * their own input or what the test has set. The coroutines contain no co_await, so they finish
 * without suspending. The two classes share no state, and neither records what it was asked to do.
 */
#pragma once

// The overlay's shell and language workflows as a preview needs them: every
// question answered at once, nothing sent or saved. Tests, benchmarks and the
// screenshot tool show the real overlay against these.
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayLanguageWorkflows.h"

#include <QDir>

namespace cardora::test {

class IdleOverlayCoordinator : public OverlayCoordinator {
public:
    // Both fields are read at each call, so a test can change them after the overlay has been
    // given the object.
    bool signedIn = false;
    bool imageOcclusion = false;

    QString ankiStatus() const override { return QStringLiteral("Connected"); }
    bool isSignedIn() const override { return signedIn; }
    std::optional<QString> pendingLangCardLanguageCode() const override { return std::nullopt; }
    void clearCurrentGenerationCardType() override {}
    void closeBrowserWindow() override {}
    void openSettings() override {}
    void showAnkiConnectInstructions() override {}
    void dismissOverlay() override {}
    QCoro::Task<void> checkAnkiConnection() override { co_return; }
    QCoro::Task<bool> isImageOcclusionAvailable() override { co_return imageOcclusion; }
    QCoro::Task<void> refreshRecentCards(QString) override { co_return; }
    QCoro::Task<void> regenerateFlashcard(QString, QString) override { co_return; }
    QCoro::Task<void> regenerateForDeck(QString, QString, QString) override { co_return; }
    QCoro::Task<void> startReverseGeneration() override { co_return; }
    QCoro::Task<SavedCard> saveCardToAnki(SaveRequest) override
    {
        // The save succeeds with the same fixed card, whatever the request holds.
        const SavedCard saved{1, std::nullopt};
        co_return saved;
    }
};

class IdleOverlayWorkflows : public OverlayLanguageWorkflows {
public:
    // The folder is only handed back by mediaFolder(); nothing in this class creates it or writes
    // to it.
    explicit IdleOverlayWorkflows(QString folder = QDir::tempPath()) : m_folder(std::move(folder)) {}

    // The word counts as its own base form, so the caller gets its input back.
    QCoro::Task<QString> requestBaseForm(QString word, QString) override { co_return word; }
    QCoro::Task<std::optional<QString>> generateAudio(QString, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<QString> cacheAudio(QString, QString, QString, std::optional<QString>) override { co_return QString(); }
    QCoro::Task<QString> cacheImage(QByteArray, QString, QString) override { co_return QString(); }
    QString mediaFolder() const override { return m_folder; }
    void playGrammarAudio(const QString&) override {}
    void openImageSearchBrowser() override {}
    void openBrowserWindow(const QString&) override {}
    QCoro::Task<void> createImageOcclusionCards(QByteArray, QString) override { co_return; }

private:
    QString m_folder;
};

} // namespace cardora::test
