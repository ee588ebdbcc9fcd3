/*
 * Writes a JPEG marker by marker into one byte array, with scan data in which every coefficient is
 * zero, so no pixels are ever held. Segments are appended directly, while scan data goes through a
 * BitWriter on the same array; a writer must be flushed before the next marker is appended, since
 * markers start on a whole byte. A second function rewrites the size in a finished JPEG's frame
 * header and leaves its scans as they were.
 */
#include "FlatJpeg.h"

#include <QList>

#include <algorithm>
#include <bit>

namespace cardora::test {

namespace {

// Packs bits, highest first, into the array it refers to, which must outlive it. Bits short of a
// whole byte stay here until flush().
class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : m_out(out) {}
    void put(quint32 bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = (m_byte << 1) | ((bits >> i) & 1);
            if (++m_filled == 8)
                emitByte();
        }
    }
    void zeros(qint64 count)
    {
        // Whole zero bytes at once: a large picture has millions of blocks.
        while (count > 0 && m_filled != 0) {
            put(0, 1);
            --count;
        }
        // These bytes can go past emitByte() because a zero byte needs no stuffing. With 3 bits
        // pending, zeros(20) puts 5 single bits, then 1 whole byte, then the last 7 bits.
        m_out.append(QByteArray(qsizetype(count / 8), '\0'));
        put(0, int(count % 8));
    }
    // Pads the last byte with ones, as the standard asks.
    void flush()
    {
        while (m_filled != 0)
            put(1, 1);
    }

private:
    void emitByte()
    {
        m_out.append(char(m_byte));
        // A data byte of FF gets a 00 after it, or a decoder would take it for the start of a
        // marker.
        if (m_byte == 0xFF)
            m_out.append('\0');
        m_byte = 0;
        m_filled = 0;
    }
    QByteArray& m_out;
    quint32 m_byte = 0;
    int m_filled = 0;
};

void segment(QByteArray& out, uchar marker, const QByteArray& body)
{
    // The length counts its own two bytes but not the marker.
    const int length = int(body.size()) + 2;
    out.append(char(0xFF)).append(char(marker)).append(char(length >> 8)).append(char(length & 0xFF)).append(body);
}

qint64 ceilDivide(qint64 value, qint64 by)
{
    return (value + by - 1) / by;
}

} // namespace

QByteArray FlatJpeg::bytes() const
{
    const int count = components;
    QList<int> factors(count, 1);
    factors[0] = count == 1 ? 1 : lumaSampling;
    const int maxFactor = factors[0];
    // Blocks of a component coded alone: its samples are rounded up first, then its blocks. At 100
    // pixels wide with sampling 2, the first component has 13 blocks across and the others 50 / 8,
    // rounded up to 7.
    auto blocksAcross = [&](int c) { return ceilDivide(ceilDivide(qint64(size.width()) * factors[c], maxFactor), 8); };
    auto blocksDown = [&](int c) { return ceilDivide(ceilDivide(qint64(size.height()) * factors[c], maxFactor), 8); };

    QByteArray out("\xFF\xD8", 2);
    if (count == 4)
        segment(out, 0xEE, QByteArray("Adobe\0\x64\0\0\0\0\0", 12)); // no colour transform: CMYK
    else
        segment(out, 0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    segment(out, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));

    QByteArray frame;
    frame.append(char(8)).append(char(size.height() >> 8)).append(char(size.height() & 0xFF));
    frame.append(char(size.width() >> 8)).append(char(size.width() & 0xFF)).append(char(count));
    for (int c = 0; c < count; ++c)
        frame.append(char(c + 1)).append(char((factors[c] << 4) | factors[c])).append('\0');
    segment(out, progressive ? 0xC2 : 0xC0, frame);

    // DC: one code of one bit, difference 0. AC: sequential, one code of one
    // bit, the end of the block; progressive, end-of-band runs of 2^0..2^14
    // blocks with four-bit codes 0000..1110.
    QByteArray dcTable("\x00\x01", 2);
    dcTable.append(QByteArray(15, '\0')).append('\0');
    segment(out, 0xC4, dcTable);
    QByteArray acTable(1, '\x10');
    if (progressive) {
        QByteArray counts(16, '\0');
        counts[3] = 15;
        acTable.append(counts);
        for (int run = 0; run <= 14; ++run)
            acTable.append(char(run << 4));
    } else {
        QByteArray counts(16, '\0');
        counts[0] = 1;
        acTable.append(counts).append('\0');
    }
    segment(out, 0xC4, acTable);

    auto scanHeader = [&](const QList<int>& inScan, int start, int end) {
        QByteArray body(1, char(inScan.size()));
        for (int c : inScan)
            body.append(char(c + 1)).append('\0');
        body.append(char(start)).append(char(end)).append('\0');
        segment(out, 0xDA, body);
    };
    QList<int> all;
    for (int c = 0; c < count; ++c)
        all.append(c);
    // Blocks of a scan in the order it codes them: all of a component when
    // alone, whole MCUs when interleaved.
    auto blocksInScan = [&](const QList<int>& inScan) {
        if (inScan.size() == 1)
            return blocksAcross(inScan[0]) * blocksDown(inScan[0]);
        // Interleaved scans are padded to whole MCUs: 100x100 with sampling 2 and three components
        // gives 7 x 7 MCUs of 4 + 1 + 1 blocks, 294 in all.
        const qint64 mcus = ceilDivide(size.width(), 8LL * maxFactor) * ceilDivide(size.height(), 8LL * maxFactor);
        qint64 perMcu = 0;
        for (int c : inScan)
            perMcu += qint64(factors[c]) * factors[c];
        return mcus * perMcu;
    };

    if (!progressive) {
        if (restartInterval > 0)
            segment(out, 0xDD, QByteArray(1, char(restartInterval >> 8)) + char(restartInterval & 0xFF));
        scanHeader(all, 0, 63);
        // Restart intervals count MCUs: one block when the scan has one
        // component, else the blocks of every component's share.
        qint64 blocksPerUnit = 1;
        if (count > 1) {
            blocksPerUnit = 0;
            for (int c : all)
                blocksPerUnit += qint64(factors[c]) * factors[c];
        }
        const qint64 units = blocksInScan(all) / blocksPerUnit;
        // One bit for the DC code and one for the end of the block.
        const qint64 bitsPerUnit = 2 * blocksPerUnit;
        BitWriter writer(out);
        // Without restarts one interval covers the whole scan, so the loop writes no marker.
        const qint64 interval = restartInterval > 0 ? restartInterval : units;
        int marker = 0;
        for (qint64 done = 0; done < units; done += interval) {
            if (done > 0) {
                writer.flush();
                out.append(char(0xFF)).append(char(0xD0 + marker));
                marker = (marker + 1) % 8;
            }
            writer.zeros(bitsPerUnit * std::min(interval, units - done));
        }
        writer.flush();
    } else {
        scanHeader(all, 0, 0);
        BitWriter dc(out);
        dc.zeros(blocksInScan(all));
        dc.flush();
        // Ten scans of three components are one DC scan and nine AC scans, three each: bands
        // 1..21, 22..42 and 43..63.
        const int acScans = std::max(count, scans - 1);
        for (int c = 0; c < count; ++c) {
            // This component's share of the AC scans, each a band of 1..63.
            const int share = acScans / count + (c < acScans % count ? 1 : 0);
            const int bands = std::min(share, 63);
            for (int s = 0; s < share; ++s) {
                const int band = s % bands;
                const int start = 1 + band * 63 / bands;
                const int end = (band + 1) * 63 / bands;
                scanHeader({c}, start, end);
                BitWriter ac(out);
                for (qint64 left = blocksInScan({c}); left > 0;) {
                    const qint64 run = std::min<qint64>(left, 32767);
                    // The codes were assigned in order of exponent, so the exponent itself is the
                    // four-bit code. A run of 100 blocks is exponent 6 and then 100 - 64 = 36 in
                    // six bits.
                    const int exponent = std::bit_width(quint64(run)) - 1;
                    ac.put(quint32(exponent), 4);
                    ac.put(quint32(run - (qint64(1) << exponent)), exponent);
                    left -= run;
                }
                ac.flush();
            }
        }
    }
    out.append("\xFF\xD9", 2);
    return out;
}

// Steps from segment to segment by their lengths, so the frame must come before any scan data.
// Without a frame the JPEG comes back unchanged.
QByteArray withDeclaredSize(QByteArray jpeg, QSize size)
{
    for (qsizetype at = 2; at + 9 < jpeg.size();) {
        const auto marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        // C4, C8 and CC lie in this range but start no frame. The height begins five bytes after
        // the marker's FF, and the width follows it.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[at + 5] = char(size.height() >> 8);
            jpeg[at + 6] = char(size.height() & 0xFF);
            jpeg[at + 7] = char(size.width() >> 8);
            jpeg[at + 8] = char(size.width() & 0xFF);
            return jpeg;
        }
        at += 2 + length;
    }
    return jpeg;
}

} // namespace cardora::test
