/*
 * Turns an Exif orientation into Qt's mirror and turn flags, then applies those flags to decoded
 * pixels. The number found by exifValue is meant for fromExif, whose flags drive both
 * turnsAQuarter, for the size, and upright, for the image. No state is kept between calls.
 */
#include "base/PictureOrientation.h"

#include <QTransform>

#include <cstring>

namespace cardora {

PictureOrientation::Transformations PictureOrientation::fromExif(int value)
{
    switch (value) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

std::optional<int> PictureOrientation::exifValue(QByteArrayView segment)
{
    // "Exif\0", a fill byte, and at least a TIFF header of 8 bytes. The fill
    // byte is not checked: the engines that show cards skip it.
    constexpr qsizetype signature = 6;
    // The length test comes first, so the compare and the fixed header reads below stay inside the
    // segment.
    if (segment.size() < signature + 8 || std::memcmp(segment.data(), "Exif\0", 5) != 0)
        return std::nullopt;
    // Offsets inside a TIFF count from its own header, so every later position is relative to this
    // pointer.
    const auto* tiff = reinterpret_cast<const uchar*>(segment.data()) + signature;
    const qint64 length = segment.size() - signature;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return std::nullopt;
    const auto read16 = [tiff, little](qint64 at) {
        return little ? quint32(tiff[at]) | (quint32(tiff[at + 1]) << 8) : (quint32(tiff[at]) << 8) | tiff[at + 1];
    };
    const auto read32 = [&read16, little](qint64 at) {
        return little ? read16(at) | (read16(at + 2) << 16) : (read16(at) << 16) | read16(at + 2);
    };
    if (read16(2) != 42)
        return std::nullopt;
    const qint64 directory = read32(4);
    // Leaves room for the two-byte entry count; held in 64 bits, a huge offset stays positive and
    // is refused here.
    if (directory > length - 2)
        return std::nullopt;
    const quint32 entries = read16(directory);
    qint64 entry = directory + 2;
    // The count is only a claim: a directory at 8 puts its first entry at 10, which needs a length
    // of at least 22.
    for (quint32 i = 0; i < entries && length - entry >= 12; ++i, entry += 12) {
        constexpr quint32 orientationTag = 0x0112, shortType = 3;
        // A single SHORT sits in the first two bytes of the value field, in either byte order.
        if (read16(entry) == orientationTag && read16(entry + 2) == shortType && read32(entry + 4) == 1)
            return int(read16(entry + 8));
    }
    return std::nullopt;
}

bool PictureOrientation::turnsAQuarter(Transformations transformation)
{
    // Qt's flags are bits: Rotate270 is Rotate180 plus Rotate90, so this one test covers 90, 270
    // and both mirrored quarter turns.
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

QImage PictureOrientation::upright(QImage stored, Transformations transformation)
{
    if (stored.isNull() || transformation == QImageIOHandler::TransformationNone)
        return stored;
    // A quarter back in one step; the others are mirrored first, then
    // turned a quarter clockwise. Quarter turns are exact: rows and columns
    // swap, no pixel is resampled.
    if (transformation == QImageIOHandler::TransformationRotate270)
        return stored.transformed(QTransform().rotate(270));
    // Rotate180 is Mirror and Flip together, so both are true for it and the half turn needs no
    // transform.
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        stored = std::move(stored).mirrored(mirror, flip);
    if (turnsAQuarter(transformation))
        stored = stored.transformed(QTransform().rotate(90));
    return stored;
}

} // namespace cardora
