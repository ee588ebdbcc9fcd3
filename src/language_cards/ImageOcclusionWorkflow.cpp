/*
 * Turns a diagram into Anki notes, one for each label, and shows the outcome in the editor.
 * runCards has the service find the labels, stores the base picture in Anki and lets makeNotes
 * write the masks and add the notes in turn; createHideAllCards and createHideOneCards enter at
 * makeNotes with labels already known. Runs work on their own copy of the links, not on the
 * workflow's members, and stop at their checks once the alive pointer has expired. runCards turns
 * failures into a message, while the other two entries pass them on to their caller.
 */
#include "language_cards/ImageOcclusionWorkflow.h"

#include "anki/AnkiConnectService.h"
#include "anki/NoteFieldText.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/Worker.h"
#include "capture/VisionOCRServiceError.h"
#include "language_cards/ImageOcclusionError.h"
#include "language_cards/ImageOcclusionMedia.h"
#include "language_cards/ImageOcclusionPresenter.h"
#include "language_cards/ImageOcclusionService.h"
#include "model/PreferencesManager.h"
#include "platform/IsolatedPictureReader.h"

#include <QFile>
#include <QUuid>

namespace cardora {

namespace {
// The workflow went away while a step was waiting.
PlatformError ended()
{
    return PlatformError(QStringLiteral("The image occlusion run ended with the app"));
}
} // namespace

ImageOcclusionWorkflow::ImageOcclusionWorkflow(ImageOcclusionService& service, const AnkiConnectService& anki,
                                               ImageOcclusionMedia& media, const PreferencesManager& preferences,
                                               ImageOcclusionPresenter& presenter)
    : m_alive(std::make_shared<int>(0))
    , m_links{m_alive, &service, &anki, &media, &preferences, &presenter}
{
}

QString ImageOcclusionWorkflow::newBatchId()
{
    // Leaves 32 upper-case hex digits. Without the UUID's own hyphens, those in a note id are just
    // the separators makeNotes puts in.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toUpper();
}

QString ImageOcclusionWorkflow::messageFor(const std::exception& error)
{
    // A picture this system could not read: that is the cause, and the
    // recognizer's sentences already say what went wrong.
    if (const auto* here = dynamic_cast<const PictureNotReadHere*>(&error))
        return here->description();
    const auto* ocr = dynamic_cast<const VisionOCRServiceError*>(&error);
    if (ocr)
        return ocr->description();
    // ImageOcclusionError is neither of the types above, so its sentences get this prefix too.
    return QStringLiteral("Failed to process image: ") + describeError(error);
}

QCoro::Task<void> ImageOcclusionWorkflow::createImageOcclusionCards(QByteArray imageData, QString deckName)
{
    return runCards(m_links, std::move(imageData), std::move(deckName));
}

QCoro::Task<void> ImageOcclusionWorkflow::createHideAllCards(QString baseImageName, QList<TextRegion> labels,
                                                             QString deckName)
{
    // Copied in a statement of its own, because baseImageName is moved in the call and the order
    // in which arguments are evaluated is not fixed. Nothing on this way uploads the picture, so
    // the name must be one Anki already knows.
    const QString stored = baseImageName;
    return makeNotes(m_links, std::move(baseImageName), stored, std::move(labels), std::move(deckName), true,
                     std::nullopt);
}

QCoro::Task<void> ImageOcclusionWorkflow::createHideOneCards(QString baseImageName, QList<TextRegion> labels,
                                                             QString deckName)
{
    const QString stored = baseImageName;
    // Without a size, makeNotes measures the picture in the media folder.
    return makeNotes(m_links, std::move(baseImageName), stored, std::move(labels), std::move(deckName), false,
                     std::nullopt);
}

QCoro::Task<void> ImageOcclusionWorkflow::runCards(Links links, QByteArray imageData, QString deckName)
{
    links.presenter->showImageOcclusionState(true, std::nullopt);
    // Read once before the first wait, so a setting changed during the run does not affect it.
    const bool hideAll = links.preferences->imageOcclusionHideAll();
    try {
        const ImageOcclusionService::Occlusions occlusions = co_await links.service->generateOcclusions(imageData);
        if (links.alive.expired())
            co_return;
        const QString baseImage = occlusions.baseImageFilename;
        const QString storedImage = co_await links.anki->storeMediaFile(links.media->filePath(baseImage), baseImage);
        if (links.alive.expired())
            co_return;
        // Handing over the measured size spares makeNotes from reading and decoding the file
        // again.
        co_await makeNotes(links, baseImage, storedImage, occlusions.regions, deckName, hideAll,
                           occlusions.imageSize);
    } catch (const std::exception& error) {
        // Comes before any use of the presenter, since the error may be the very one that reports
        // the workflow's end.
        if (links.alive.expired())
            co_return;
        const QString message = messageFor(error);
        logLine(QStringLiteral("❌ Image occlusion failed: ") + message);
        links.presenter->showImageOcclusionState(false, message);
        co_return;
    }
    if (links.alive.expired())
        co_return;
    links.presenter->showImageOcclusionState(false, std::nullopt);
    links.presenter->dismissOverlay();
}

QCoro::Task<void> ImageOcclusionWorkflow::makeNotes(Links links, QString baseImageName, QString storedImageName,
                                                    QList<TextRegion> labels, QString deckName, bool hideAll,
                                                    std::optional<QSize> imageSize)
{
    std::optional<QSize> size = imageSize;
    if (!size) {
        // Only a picture named by the caller is read and decoded, on a worker.
        const QString path = links.media->filePath(baseImageName);
        // Captures the path alone, so the worker touches none of the links. A file that cannot be
        // opened is passed on as empty data.
        auto measure = [path] {
            QFile baseFile(path);
            return ImageOcclusionService::rasterImageSize(baseFile.open(QIODevice::ReadOnly) ? baseFile.readAll()
                                                                                           : QByteArray());
        };
        size = co_await onWorker(std::move(measure));
        if (links.alive.expired())
            throw ended();
    }
    if (!size)
        throw ImageOcclusionError::invalidImage();
    const double width = size->width();
    const double height = size->height();

    // Ties the files of one batch together: with the id X and hideAll, the names are X-ao-O.svg,
    // then X-ao-1-Q.svg and X-ao-1-A.svg for the first label.
    const QString prefix = newBatchId() + (hideAll ? QStringLiteral("-ao") : QStringLiteral("-eo"));
    const QString originalName = prefix + QStringLiteral("-O.svg");
    // The upload works from a path, so the document has to be in the media folder before it.
    links.media->saveSVG(ImageOcclusionService::makeAllMasksSVG(labels, width, height), originalName);
    // Every field cites the name Anki stored its file under.
    const QString storedOriginal = co_await links.anki->storeMediaFile(links.media->filePath(originalName), originalName);
    if (links.alive.expired())
        throw ended();

    // Notes are added one after another. An error ends the loop, and the notes added before it
    // stay in Anki.
    for (int k = 0; k < labels.size(); ++k) {
        const QString noteId = prefix + QLatin1Char('-') + QString::number(k + 1);
        const QString questionName = noteId + QStringLiteral("-Q.svg");
        const QString answerName = noteId + QStringLiteral("-A.svg");
        const QString question = ImageOcclusionService::makeQuestionMaskSVG(labels, k, hideAll, width, height);
        // In hide-one mode the answer mask covers nothing, so the whole picture shows.
        const QString answer = hideAll ? ImageOcclusionService::makeAnswerMaskSVG(labels, k, true, width, height)
                                       : ImageOcclusionService::makeOcclusionSVG(QString(), width, height);
        if (links.alive.expired())
            throw ended();
        links.media->saveSVG(question, questionName);
        links.media->saveSVG(answer, answerName);
        // Taken before the first upload, so links.media is not used again until the check in the
        // next turn has passed.
        const QString answerPath = links.media->filePath(answerName);
        const QString storedQuestion =
            co_await links.anki->storeMediaFile(links.media->filePath(questionName), questionName);
        const QString storedAnswer = co_await links.anki->storeMediaFile(answerPath, answerName);

        const QMap<QString, QString> fields{
            {QStringLiteral("Image"), NoteFieldText::imageTag(storedImageName)},
            {QStringLiteral("Question Mask"), NoteFieldText::imageTag(storedQuestion)},
            {QStringLiteral("Answer Mask"), NoteFieldText::imageTag(storedAnswer)},
            {QStringLiteral("Original Mask"), NoteFieldText::imageTag(storedOriginal)},
            {QStringLiteral("Header"), QString()},
            {QStringLiteral("Footer"), QString()},
            {QStringLiteral("Remarks"), QString()},
            {QStringLiteral("Sources"), QString()},
            {QStringLiteral("Extra 1"), QString()},
            {QStringLiteral("Extra 2"), QString()},
            {QStringLiteral("ID (hidden)"), noteId},
        };
        AnkiParams params;
        params.insert(QStringLiteral("note"),
                      QVariantMap(AnkiConnectService::makeNoteParams(deckName, QString::fromLatin1(modelName), fields,
                                                                     AnkiConnectService::defaultNoteOptions())));
        // The returned id is not needed; waiting for it keeps the notes in label order and lets a
        // refusal surface as an error.
        co_await links.anki->sendRequest<qint64>(QStringLiteral("addNote"), params);
    }
    logLine(QStringLiteral("✅ Created %1 image occlusion notes").arg(labels.size()));
}

} // namespace cardora
