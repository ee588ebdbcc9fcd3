/*
 * Finds the text labels of a diagram, joins those that belong together and draws the SVG masks
 * that cover them. generateOcclusions hands the picture to run, which has it recognised, asks the
 * validator about candidate pairs, collects index groups with addConfirmedPair, turns them into
 * regions with finalLabels and stores the picture last. The mask functions keep no state: they
 * draw rectangles through shape and wrap them with makeOcclusionSVG. Regions count y upward from
 * the picture's lower edge while SVG counts it downward, and shape is the place where that is
 * turned round.
 */
#include "language_cards/ImageOcclusionService.h"

#include "ai/AIService.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/PictureReader.h"
#include "base/Worker.h"
#include "platform/IsolatedPictureReader.h"
#include "capture/VisionOCRService.h"
#include "capture/VisionOCRServiceError.h"
#include "language_cards/CardPicture.h"
#include "language_cards/ImageOcclusionError.h"
#include "language_cards/ImageOcclusionMedia.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cardora {

namespace {
const QString allMasksFill = QStringLiteral("#FFEBA2");
const QString askedFill = QStringLiteral("#FF7E7E");
const QString otherFill = QStringLiteral("#C0C0C0");
const QString hideOneFill = QStringLiteral("#FF0000");
constexpr double margin = 3.0;
// Angles this small are noise of the slant estimate, not a slant.
constexpr double minimumRotation = 0.1;

// Cuts the fraction off toward zero, so 640.9 gives "640".
QString integerPart(double value)
{
    return QString::number(qint64(std::trunc(value)));
}

// One label's rect: covered with a margin on every side, its lower-left
// origin turned into SVG's upper-left one.
QString shape(const TextRegion& region, double imageHeight, const QString& fill, bool asked)
{
    const double x = double(region.x);
    const double y = double(region.y);
    const double w = double(region.width);
    const double h = double(region.height);
    const double rectX = x - margin;
    // In a picture 100 high, a label with y 20 and height 10 reaches from 17 to 33 with its
    // margins, so its SVG top is 100 - 17 - 16 = 67. Nothing is clamped: a label at x 0 gets a
    // rect that starts at -3.
    const double rectY = imageHeight - (y - margin) - (h + 2 * margin);
    const double rectW = w + 2 * margin;
    const double rectH = h + 2 * margin;

    QString out = QStringLiteral("<rect x=\"") + ImageOcclusionService::svgNumber(rectX) + QStringLiteral("\" y=\"")
                + ImageOcclusionService::svgNumber(rectY) + QStringLiteral("\" width=\"")
                + ImageOcclusionService::svgNumber(rectW) + QStringLiteral("\" height=\"")
                + ImageOcclusionService::svgNumber(rectH) + QStringLiteral("\" fill=\"") + fill + QLatin1Char('"');
    // The rect is turned about its own centre, so it stays over the label. A missing angle, or one
    // of 0.1 or less either way, writes no transform.
    if (region.angle && std::fabs(*region.angle) > minimumRotation) {
        const double cx = rectW * 0.5 + rectX;
        const double cy = rectH * 0.5 + rectY;
        out += QStringLiteral(" transform=\"rotate(") + ImageOcclusionService::svgNumber(*region.angle)
             + QLatin1Char(' ') + ImageOcclusionService::svgNumber(cx) + QLatin1Char(' ')
             + ImageOcclusionService::svgNumber(cy) + QStringLiteral(")\"");
    }
    if (asked)
        out += QStringLiteral(" class=\"qshape\"");
    out += QStringLiteral("/>");
    return out;
}
} // namespace

ImageOcclusionService::ImageOcclusionService(VisionOCRService& visionOCRService, AIService& aiService,
                                             ImageOcclusionMedia& media)
    : ImageOcclusionService(
          visionOCRService,
          [ai = &aiService](QString label1, QString label2) { return ai->validateGrouping(label1, label2); }, media)
{
}

ImageOcclusionService::ImageOcclusionService(VisionOCRService& visionOCRService, GroupingValidator validateGrouping,
                                             ImageOcclusionMedia& media)
    : m_visionOCRService(visionOCRService)
    , m_validateGrouping(std::move(validateGrouping))
    , m_media(media)
{
}

QCoro::Task<ImageOcclusionService::Occlusions> ImageOcclusionService::generateOcclusions(QByteArray imageData)
{
    // Nothing of this object is read once the run has started waiting.
    return run(m_alive, &m_visionOCRService, m_validateGrouping, &m_media, std::move(imageData));
}

QCoro::Task<ImageOcclusionService::Occlusions> ImageOcclusionService::run(std::weak_ptr<const void> alive,
                                                                          VisionOCRService* ocr,
                                                                          GroupingValidator validate,
                                                                          ImageOcclusionMedia* media,
                                                                          QByteArray imageData)
{
    // The token expires when the service lets go of m_alive. ocr, validate and media may be used
    // after a wait only once this check has passed. The wait on cacheImage at the end has no check
    // because nothing but the local result is touched after it.
    const auto ensureAlive = [&alive] {
        if (alive.expired())
            throw PlatformError(QStringLiteral("The image occlusion run ended with the app"));
    };
    // A picture a card cannot show as it is (a drawing, which has no pixels
    // of its own for the masks to match, a TIFF) gets written as a PNG, and
    // is recognised and masked on that.
    if (CardPicture::needsWriting(imageData)) {
        // The bytes are captured by value, so the worker has its own handle on them while this
        // coroutine is suspended.
        auto draw = [imageData] {
            std::pair<QByteArray, PictureReader::Result> written;
            written.first = CardPicture::writtenAsPng(imageData, &written.second);
            return written;
        };
        const std::pair<QByteArray, PictureReader::Result> drawn = co_await onWorker(std::move(draw));
        ensureAlive();
        // The verdicts read as the recognizer's would on the same picture.
        if (drawn.second.verdict == PictureReader::Verdict::tooLarge)
            throw VisionOCRServiceError::imageTooLarge(drawn.second.size);
        if (drawn.second.verdict == PictureReader::Verdict::tookTooLong)
            throw VisionOCRServiceError::imageTookTooLong();
        // Tested after the two verdicts, so that a picture too large or too slow is reported with
        // that reason and not as invalid.
        if (drawn.first.isEmpty())
            throw VisionOCRServiceError::invalidImage();
        // The PNG is also what gets stored as the base image below, so the card shows the same
        // pixels the labels were found on.
        imageData = drawn.first;
    }
    const TextDetectionResult detected = co_await ocr->detectTextRegions(imageData);
    ensureAlive();

    QList<Group> groups;
    // Each pair holds two indices into detected.regions and must be in range for at(). The
    // questions go out one at a time, and an error from one ends the run before anything has been
    // stored.
    for (const QPair<int, int>& pair : detected.groupingCandidates) {
        const QString label1 = detected.regions.at(pair.first).text;
        const QString label2 = detected.regions.at(pair.second).text;
        const bool together = co_await validate(label1, label2);
        ensureAlive();
        if (together)
            groups = addConfirmedPair(groups, pair.first, pair.second);
    }

    Occlusions result;
    result.regions = finalLabels(detected.regions, groups);
    // Grouping loses no label, so the list is empty only when the recognition found none.
    if (result.regions.isEmpty())
        throw ImageOcclusionError::noLabelsFound();

    // The recognition decoded the picture once; nothing decodes it again.
    const std::optional<QSize> size = detected.rasterSize;
    if (!size || size->isEmpty())
        throw ImageOcclusionError::invalidImage();
    result.imageSize = *size;
    logLine(QStringLiteral("🖼️ Occlusion image: %1x%2 pixels, %3 labels")
                .arg(size->width())
                .arg(size->height())
                .arg(result.regions.size()));

    // The seconds become part of the word the cache builds its file name from. The name it returns
    // is the one to use afterwards, not this word.
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    result.baseImageFilename =
        co_await media->cacheImage(imageData, QStringLiteral("occlusion_%1_base").arg(seconds), QStringLiteral("en"));
    co_return result;
}

// Rebuilds the list with the pair worked in. Given {0,1} and {2,3}, the pair (1,2) yields {0,1,2}
// and {1,2,3}, which stay apart although they overlap. The pair (0,3) then makes both {0,1,2,3},
// and keep drops the second.
QList<ImageOcclusionService::Group> ImageOcclusionService::addConfirmedPair(const QList<Group>& groups, int i, int j)
{
    QList<Group> next;
    bool touched = false;
    auto keep = [&next](const Group& group) {
        if (!next.contains(group))
            next.append(group);
    };
    for (Group group : groups) {
        if (group.contains(i) || group.contains(j)) {
            touched = true;
            for (int member : {i, j}) {
                if (!group.contains(member))
                    group.append(member);
            }
            // Groups are compared as lists, so keep finds equal ones only while their members are
            // in order. The order also decides how mergeRegions strings the texts together.
            std::sort(group.begin(), group.end());
        }
        keep(group);
    }
    // Only a pair that no existing group knows starts a new one, with the smaller index first to
    // hold the same order.
    if (!touched)
        keep(Group{std::min(i, j), std::max(i, j)});
    return next;
}

// With four labels and the group {0,2}, the result is 0 and 2 merged, then 1, then 3. A label in
// two overlapping groups goes into both merged labels; used only keeps it from being listed again
// on its own.
QList<TextRegion> ImageOcclusionService::finalLabels(const QList<TextRegion>& recognized, const QList<Group>& groups)
{
    QList<TextRegion> labels;
    QList<bool> used(recognized.size(), false);
    for (const Group& group : groups) {
        QList<TextRegion> members;
        for (int index : group) {
            members.append(recognized.at(index));
            used[index] = true;
        }
        labels.append(mergeRegions(members));
    }
    for (int index = 0; index < recognized.size(); ++index) {
        if (!used.at(index))
            labels.append(recognized.at(index));
    }
    return labels;
}

TextRegion ImageOcclusionService::mergeRegions(const QList<TextRegion>& regions)
{
    // first() below needs at least one region, so an empty list is answered here.
    if (regions.isEmpty()) {
        TextRegion nothing;
        nothing.angle = 0.0;
        return nothing;
    }
    QStringList texts;
    // Far edges are compared instead of sizes. Boxes at (10,20) sized 30x10 and at (10,32) sized
    // 50x10 span 10 to 60 and 20 to 42, which gives (10,20) sized 50x22.
    qint64 minX = regions.first().x;
    qint64 minY = regions.first().y;
    qint64 maxRight = regions.first().x + regions.first().width;
    qint64 maxTop = regions.first().y + regions.first().height;
    double angleSum = 0.0;
    int angles = 0;
    for (const TextRegion& region : regions) {
        texts.append(region.text);
        minX = std::min(minX, region.x);
        minY = std::min(minY, region.y);
        maxRight = std::max(maxRight, region.x + region.width);
        maxTop = std::max(maxTop, region.y + region.height);
        if (region.angle) {
            angleSum += *region.angle;
            ++angles;
        }
    }
    TextRegion merged;
    merged.text = texts.join(QLatin1Char(' '));
    merged.x = minX;
    merged.y = minY;
    merged.width = maxRight - minX;
    merged.height = maxTop - minY;
    // Regions without an angle do not count in the mean: 2.0 and a missing one give 2.0, not 1.0.
    merged.angle = angles > 0 ? angleSum / angles : 0.0;
    return merged;
}

// Holds its thread until the check is done, which is why makeNotes calls it on a worker.
std::optional<QSize> ImageOcclusionService::rasterImageSize(const QByteArray& data)
{
    // The whole stream at a small scale: the size of a large picture needs
    // no full-size bitmap, and a picture cut short is none.
    const PictureReader::Result picture = IsolatedPictureReader::check(data);
    // Tested before the verdicts, so that a reading this system could not do is reported as that
    // and not as a fault of the picture.
    if (!picture.whyNotRead.isEmpty())
        throw PictureNotReadHere(picture.whyNotRead);
    if (picture.verdict == PictureReader::Verdict::tooLarge)
        throw ImageOcclusionError::imageTooLarge(picture.size);
    if (picture.verdict == PictureReader::Verdict::tookTooLong)
        throw ImageOcclusionError::imageTookTooLong();
    // A drawing has no pixels of its own for the masks to match.
    if (picture.verdict != PictureReader::Verdict::picture || picture.format.startsWith("svg")
        || picture.size.isEmpty())
        return std::nullopt;
    return picture.size;
}

QString ImageOcclusionService::svgNumber(double value)
{
    char text[64];
    // Without a precision, to_chars writes the fewest digits that read back to the same double,
    // whatever the locale. A whole number comes out bare, so 97 gets its ".0" below. A value whose
    // fixed form overruns the buffer reports an error and is written with one decimal instead.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    QString out = error == std::errc() ? QString::fromLatin1(text, end - text) : QString::number(value, 'f', 1);
    if (!out.contains(QLatin1Char('.')))
        out += QStringLiteral(".0");
    return out;
}

// The content is inserted as it stands and must be finished markup; an empty one makes a document
// that covers nothing. The viewBox repeats the size, so one unit in a rect is one pixel of the
// picture.
QString ImageOcclusionService::makeOcclusionSVG(const QString& content, double width, double height)
{
    const QString w = integerPart(width);
    const QString h = integerPart(height);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")
         + w + QStringLiteral("\" height=\"") + h + QStringLiteral("\" viewBox=\"0 0 ") + w + QLatin1Char(' ') + h
         + QStringLiteral("\">\n<g>") + content + QStringLiteral("</g>\n</svg>");
}

QString ImageOcclusionService::makeAllMasksSVG(const QList<TextRegion>& regions, double width, double height)
{
    QString content;
    for (const TextRegion& region : regions)
        content += shape(region, height, allMasksFill, false);
    return makeOcclusionSVG(content, width, height);
}

// With hideAll all labels are covered and the target differs by its fill and class; otherwise the
// target alone is covered. targetIndex must be a valid index, because the second case reads it
// with at().
QString ImageOcclusionService::makeQuestionMaskSVG(const QList<TextRegion>& regions, int targetIndex, bool hideAll,
                                                   double width, double height)
{
    QString content;
    if (hideAll) {
        for (int index = 0; index < regions.size(); ++index) {
            const bool asked = index == targetIndex;
            content += shape(regions.at(index), height, asked ? askedFill : otherFill, asked);
        }
    } else {
        content = shape(regions.at(targetIndex), height, hideOneFill, true);
    }
    return makeOcclusionSVG(content, width, height);
}

// With hideAll the target's rect is left out, so that label shows while the rest stay covered: of
// three labels with target 1, rects 0 and 2 are drawn. Without it the document is empty.
QString ImageOcclusionService::makeAnswerMaskSVG(const QList<TextRegion>& regions, int targetIndex, bool hideAll,
                                                 double width, double height)
{
    QString content;
    if (hideAll) {
        for (int index = 0; index < regions.size(); ++index) {
            if (index != targetIndex)
                content += shape(regions.at(index), height, otherFill, false);
        }
    }
    return makeOcclusionSVG(content, width, height);
}

} // namespace cardora
