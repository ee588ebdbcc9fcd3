/*
 * Sends the editor's card down one of three roads. createCard picks the road: an image-occlusion
 * card goes to its workflow, a vocabulary or grammar card with a picture waits until the picture
 * is cached and then goes on through createCardWithImage, and the rest become a save request
 * straight away. The last two roads meet in startSave. The coroutines here hold the editor state
 * by QPointer and test it again after each wait, since the editor can close meanwhile.
 */
#include "overlay/OverlayCardSaver.h"

#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "language_cards/ImageOcclusionError.h"
#include "model/PreferencesManager.h"
#include "overlay/CardTypes.h"
#include "base/PictureReader.h"
#include "overlay/MediaNames.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "overlay/OverlayViewModel.h"

namespace cardora {

using namespace cardtypes;

namespace {

// The dots follow a text of under 50 characters too.
QString logPrefix(const QString& text)
{
    return text.left(50) + QStringLiteral("...");
}

} // namespace

bool OverlayCardSaver::strokeOrderFlag() const
{
    const OverlayViewModel* vm = m_state.m_viewModel;
    return vm && vm->cardType() == vocabulary && m_state.m_showStrokeOrder
           && m_state.deckHasStrokeOrder(m_state.m_selectedDeck);
}

void OverlayCardSaver::createCard()
{
    OverlayViewModel* vm = m_state.m_viewModel;
    if (!vm)
        return;
    // Deck and type are remembered before anything can fail, so an image-occlusion attempt that
    // stops below for want of a picture still keeps them as the last choice.
    m_state.m_services.preferences.setLastUsedDeck(m_state.m_selectedDeck);
    m_state.m_services.preferences.setCardType(vm->cardType());
    const QString type = vm->cardType();
    if (type == imageOcclusion && !vm->selectedImageData()) {
        // Nothing to mask: no request goes out, and the user hears why.
        const ImageOcclusionError error = ImageOcclusionError::noImage();
        m_state.finishCardCreation(std::nullopt, QString::fromUtf8(error.what()), error.description(),
                                   QStringLiteral("❌ ") + error.description());
        return;
    }
    // The flag now stays on across the detached work. cacheEditorImage clears it when caching
    // fails and runImageOcclusion when its workflow returns, so a new early exit in either has to
    // clear it as well.
    m_state.setIsCreating(true);
    m_state.setStatusMessage(std::nullopt);

    if (type == imageOcclusion) {
        startDetached(runImageOcclusion(&m_state, *vm->selectedImageData(), m_state.m_selectedDeck),
                      QStringLiteral("Image occlusion cards"));
        return;
    }
    // A picture held while another card type is chosen takes no part in that card's save.
    if ((type == vocabulary || type == grammar) && vm->selectedImageData()) {
        startDetached(cacheEditorImage(&m_state, *vm->selectedImageData()), QStringLiteral("Card image"));
        return;
    }
    OverlayCoordinator::SaveRequest request;
    request.addStrokeOrder = strokeOrderFlag();
    request.front = vm->frontText();
    request.back = vm->backText();
    request.deckName = m_state.m_selectedDeck;
    request.cardType = type;
    request.audioFilename = vm->grammarAudioFilename();
    startSave(std::move(request));
}

void OverlayCardSaver::createCardWithImage(const QString& imageFilename)
{
    OverlayViewModel* vm = m_state.m_viewModel;
    if (!vm)
        return;
    OverlayCoordinator::SaveRequest request;
    // A grammar card with a picture is saved as a basic one, and a vocabulary card sends no back
    // text, because the picture takes that side. The stroke-order flag still follows the view
    // model's own type, not the one put in the request.
    request.cardType = vm->cardType() == grammar ? basic : vm->cardType();
    request.addStrokeOrder = strokeOrderFlag();
    request.front = vm->frontText();
    request.back = vm->cardType() == vocabulary ? QString() : vm->backText();
    request.deckName = m_state.m_selectedDeck;
    request.audioFilename = vm->grammarAudioFilename();
    request.imageFilename = imageFilename;
    startSave(std::move(request));
}

void OverlayCardSaver::startSave(OverlayCoordinator::SaveRequest request)
{
    logLine(QStringLiteral("💾 Creating card: ") + request.cardType);
    logLine(QStringLiteral("  Deck: ") + request.deckName);
    logLine(QStringLiteral("  Front: ") + logPrefix(request.front));
    logLine(QStringLiteral("  Back: ") + logPrefix(request.back));
    if (request.imageFilename)
        logLine(QStringLiteral("  Image: ") + *request.imageFilename);
    startDetached(OverlayEditorState::runSave(&m_state, std::move(request)), QStringLiteral("Save card"));
}

QCoro::Task<void> OverlayCardSaver::cacheEditorImage(QPointer<OverlayEditorState> self, QByteArray imageData)
{
    if (!self || !self->m_viewModel)
        co_return;
    OverlayViewModel* vm = self->m_viewModel;
    const QString cardType = vm->cardType();
    QString word;
    QString language;
    if (cardType == vocabulary) {
        word = vm->frontText().split(u'\n').first();
        language = self->m_services.coordinator.pendingLangCardLanguageCode().value_or(QStringLiteral("unknown"));
    } else {
        // The first three space-separated pieces of a grammar front name the file: "She has been
        // waiting" gives "She_has_been".
        word = vm->frontText().split(u' ').mid(0, 3).join(u'_');
        if (word.isEmpty())
            word = QStringLiteral("grammar");
        language = self->deckLanguage().value_or(QStringLiteral("unknown"));
    }
    language = MediaNames::safeCode(language);
    OverlayLanguageWorkflows& workflows = self->m_services.workflows;
    // The cache is the one step that writes the picture as a card stores
    // it (a picture a card cannot show as it is becomes a PNG, once) and
    // names it in the media folder; Anki names it in the collection.
    QString filename;
    // A null failure marks success after the try block; whyNotRead is filled beside it just for a
    // picture this system cannot read.
    QString failure;
    QString whyNotRead;
    try {
        filename = co_await workflows.cacheImage(imageData, word, language);
    } catch (const std::exception& error) {
        failure = describeError(error);
        if (dynamic_cast<const PictureNotReadHere*>(&error))
            whyNotRead = failure;
    }
    // The wait may have outlived the editor. Past this line the state is used again, so a null
    // pointer ends the work without a message.
    if (!self)
        co_return;
    if (!failure.isNull()) {
        logLine(QStringLiteral("❌ Failed to cache image: ") + failure);
        self->setIsCreating(false);
        // The picture could not be read here (this system, not the
        // picture): that is what the user is told.
        self->setStatusMessage(QStringLiteral("❌ ")
                               + (whyNotRead.isEmpty() ? QStringLiteral("Failed to save image") : whyNotRead));
        self->setIsSuccess(false);
        co_return;
    }
    logLine(QStringLiteral("✅ Cached image for %1 card: %2").arg(cardType, filename));
    self->m_saver->createCardWithImage(filename);
}

QCoro::Task<void> OverlayCardSaver::runImageOcclusion(QPointer<OverlayEditorState> self, QByteArray imageData,
                                                      QString deckName)
{
    if (!self)
        co_return;
    co_await self->m_services.workflows.createImageOcclusionCards(std::move(imageData), std::move(deckName));
    if (self)
        self->setIsCreating(false);
}

} // namespace cardora
