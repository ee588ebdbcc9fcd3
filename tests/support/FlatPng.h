#pragma once

#include <QByteArray>
#include <QSize>

namespace cardora::test {

// A PNG of one flat colour, written row by row: any size in a little memory,
// interlaced or not, as an encoder would write it.
struct FlatPng {
    QSize size;
    bool interlaced = false;
    // 8 or 16 bits a sample, RGB.
    int depth = 8;

    QByteArray bytes() const;
};

// A PNG whose header says this size, followed by only a few rows of data:
// what a hostile header does.
QByteArray pngDeclaring(QSize size, bool interlaced, int depth = 8);

// A GIF of one flat colour, of any size its header can say.
QByteArray flatGif(QSize size);

} // namespace cardora::test
