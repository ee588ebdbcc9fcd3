#pragma once

#include "ai/TextRegion.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace cardora {

class AIService;
class ImageOcclusionMedia;
class VisionOCRService;

// Turns a dropped diagram into the labels its occlusion notes hide, and
// writes the SVG masks of those notes in the form the "Image Occlusion
// Enhanced" add-on reads. Lives on the GUI thread; keeps nothing between runs.
class ImageOcclusionService {
public:
    struct Occlusions {
        QString baseImageFilename; // in the media folder
        QList<TextRegion> regions; // merged labels first, then single ones; never empty
        QSize imageSize;           // of the picture, in pixels
    };

    // Whether two label texts are the lines of one label; throws what the
    // asking raises.
    using GroupingValidator = std::function<QCoro::Task<bool>(QString label1, QString label2)>;
    // One group: label indices in ascending order.
    using Group = QList<int>;

    // The collaborators must outlive the service; a run still waiting when
    // the service is destroyed fails at its next step.
    ImageOcclusionService(VisionOCRService& visionOCRService, AIService& aiService, ImageOcclusionMedia& media);
    ImageOcclusionService(VisionOCRService& visionOCRService, GroupingValidator validateGrouping,
                          ImageOcclusionMedia& media);

    // Recognises the labels, asks about each candidate pair in turn, merges
    // confirmed groups and stores the image as
    // "en_occlusion<seconds>base_image.jpg". Throws the recognizer's, the AI's
    // or the media folder's error, or ImageOcclusionError.
    QCoro::Task<Occlusions> generateOcclusions(QByteArray imageData);

    // A confirmed pair (i, j) joins every group that holds i or j, or starts
    // the group {i, j}. Groups are never joined with each other, so they may
    // overlap; equal groups count once.
    static QList<Group> addConfirmedPair(const QList<Group>& groups, int i, int j);
    // Merged groups first, in group order, then every label no group used.
    static QList<TextRegion> finalLabels(const QList<TextRegion>& recognized, const QList<Group>& groups);
    // The box around all of them, texts joined by spaces, the mean of the
    // present angles (0.0 without any). regions must not be empty.
    static TextRegion mergeRegions(const QList<TextRegion>& regions);

    // The pixel size of a raster image; nothing for vector drawings and for
    // data that is no whole image. Throws ImageOcclusionError for a picture
    // too large to read.
    static std::optional<QSize> rasterImageSize(const QByteArray& data);

    static QString makeOcclusionSVG(const QString& content, double width, double height);
    static QString makeAllMasksSVG(const QList<TextRegion>& regions, double width, double height);
    static QString makeQuestionMaskSVG(const QList<TextRegion>& regions, int targetIndex, bool hideAll, double width,
                                       double height);
    static QString makeAnswerMaskSVG(const QList<TextRegion>& regions, int targetIndex, bool hideAll, double width,
                                     double height);

    // Shortest form that reads back to the same double, always with a
    // decimal point: 97.0, 150.5, -45.0.
    static QString svgNumber(double value);

private:
    static QCoro::Task<Occlusions> run(std::weak_ptr<const void> alive, VisionOCRService* ocr,
                                       GroupingValidator validate, ImageOcclusionMedia* media, QByteArray imageData);

    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
    VisionOCRService& m_visionOCRService;
    GroupingValidator m_validateGrouping;
    ImageOcclusionMedia& m_media;
};

} // namespace cardora
