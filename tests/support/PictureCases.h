#pragma once

#include "base/PictureReader.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QTest>

namespace cardora::test {

struct PictureCase {
    QString name;
    QByteArray bytes;
    // What every road says of it.
    PictureReader::Verdict verdict;
    // Its size as the header says it.
    QSize size;
    // The header lets it through and its decode decides.
    bool decoded = false;
};

// Headers that declare far more work than their bytes are worth (most of a
// few hundred bytes), and structures no encoder writes: each is refused
// before its decode could cost much, with one verdict on every road.
QList<PictureCase> hostilePictures();

// Pictures users have, large ones made at run time in the layout a camera or
// an encoder gives them, and small ones of every kind Qt reads.
QList<PictureCase> largePicturesUsersHave();

// Files whose header passes while their decode costs far more than the
// estimate knows (text chunks inflated, pictures decoded whole, a drawing's
// render): read only through the picture helper, whose limits bound them.
QList<PictureCase> picturesOnlyTheHelperBounds();
QList<PictureCase> smallPicturesOfEveryKind();
// The small ones, and one of every other format and layout the installed
// image plugins read (palette and grey PNG, animated GIF, LZW TIFF, 1- to
// 32-bit BMP, ICO, CUR, PNM, XPM, XBM, WBMP, a drawing with text, SVGZ).
QList<PictureCase> picturesOfEveryFormat();

const char* verdictName(PictureReader::Verdict verdict);

// A 24-bit true-colour TGA (type 2), or its run-length coded form (type
// 10), with the version 2 footer: a format with no signature.
QByteArray tga(QSize size, bool runLength = false);

} // namespace cardora::test

Q_DECLARE_METATYPE(cardora::PictureReader::Verdict)

namespace cardora::test {

// Columns "bytes", "verdict" and "size", a row for each hostile picture.
inline void addHostilePictureRows()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureReader::Verdict>("verdict");
    QTest::addColumn<QSize>("size");
    for (const PictureCase& picture : hostilePictures())
        QTest::newRow(qPrintable(picture.name)) << picture.bytes << picture.verdict << picture.size;
}

} // namespace cardora::test
