#pragma once

#include <QByteArray>
#include <QSize>

namespace cardora::test {

// A JPEG of one flat grey, written straight from its layout: any size in a
// few KB and no bitmap, with the scans, sampling, components and restart
// markers an encoder would write. Each block costs the decoder what a photo's
// does, so it stands in for a camera's picture of that size and layout. A
// sequential scan spends the fewest bits a block can have.
struct FlatJpeg {
    QSize size;
    // 1 grey, 3 YCbCr, 4 CMYK (with Adobe's marker).
    int components = 3;
    // The first component's horizontal and vertical factor; the others have 1.
    int lumaSampling = 2;
    bool progressive = false;
    // Progressive: the first DC scan and then AC scans, round the
    // components, as many as asked (past 63 a component, bands repeat); at
    // least one AC scan a component.
    int scans = 0;
    // Sequential: the MCUs between restart markers; 0 for none.
    int restartInterval = 0;

    QByteArray bytes() const;
};

// The JPEG with its frame saying another size: what a hostile header does.
QByteArray withDeclaredSize(QByteArray jpeg, QSize size);

} // namespace cardora::test
