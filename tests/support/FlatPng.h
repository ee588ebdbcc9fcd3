#pragma once

#include <QByteArray>
#include <QSize>

namespace cardora::test {

// A PNG of one flat colour, written row by row: any size in a little memory,
// interlaced or not, as an encoder would write it.
struct FlatPng {
    QSize size;
    bool interlaced = false;
    // 8 or 16 bits a sample.
    int depth = 8;
    // 0 grey, 2 RGB, 3 palette (8 bits), 6 RGBA.
    int colourType = 2;

    QByteArray bytes() const;
};

// The PNG with this many text chunks ("tEXt", "zTXt" or "iTXt") after its
// header, each holding inflatedBytes of text (compressed, but for tEXt).
QByteArray withTextChunks(const QByteArray& png, const char* type, int count, int inflatedBytes);

// A PNG whose header says this size, followed by only a few rows of data:
// what a hostile header does.
QByteArray pngDeclaring(QSize size, bool interlaced, int depth = 8, int colourType = 2);

// A GIF of one flat colour, of any size its header can say.
QByteArray flatGif(QSize size);

} // namespace cardora::test
