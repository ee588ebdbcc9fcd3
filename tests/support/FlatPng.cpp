/*
 * Builds PNG and GIF files of one flat colour byte by byte, and PNGs whose header or text chunks
 * are out of proportion to their picture data. PNG parts go through chunk(), which adds the length
 * and checksum, so even a false size sits in a well-formed chunk. FlatPng::bytes() feeds rows to
 * zlib one at a time and keeps only the compressed stream, while the GIF writer packs its own
 * codes and needs no compressor.
 */
#include "FlatPng.h"

#include <QList>

#include <zlib.h>

namespace cardora::test {

namespace {

void appendBigEndian32(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void chunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendBigEndian32(out, quint32(data.size()));
    // The checksum covers the type and the data, but not the length.
    const QByteArray typed = QByteArray(type, 4) + data;
    out.append(typed);
    appendBigEndian32(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

} // namespace

static QByteArray headerChunk(QSize size, int depth, bool interlaced, int colourType = 2)
{
    QByteArray header;
    appendBigEndian32(header, quint32(size.width()));
    appendBigEndian32(header, quint32(size.height()));
    header.append(char(depth)).append(char(colourType)).append('\0').append('\0').append(char(interlaced ? 1 : 0));
    return header;
}

QByteArray withTextChunks(const QByteArray& png, const char* type, int count, int inflatedBytes)
{
    const QByteArray text(inflatedBytes, 'a');
    QByteArray data("Comment", 7);
    data.append('\0');
    // qCompress() puts a four-byte length before the zlib stream, which PNG does not have, so
    // mid(4) drops it. Ahead of the stream, zTXt has a method byte; iTXt has a compressed flag, a
    // method and two empty strings, for the language and the translated keyword.
    if (qstrcmp(type, "zTXt") == 0)
        data.append('\0').append(qCompress(text, 9).mid(4));
    else if (qstrcmp(type, "iTXt") == 0)
        data.append('\1').append('\0').append('\0').append('\0').append(qCompress(text, 9).mid(4));
    else
        data.append(text);
    QByteArray chunks;
    for (int i = 0; i < count; ++i)
        chunk(chunks, type, data);
    // After the signature and IHDR (8 + 25 bytes).
    return png.left(33) + chunks + png.mid(33);
}

QByteArray pngDeclaring(QSize size, bool interlaced, int depth, int colourType)
{
    // Four rows of a picture 64 wide, whatever the header says.
    const QByteArray row = QByteArray(1, '\0') + QByteArray(64 * 3 * depth / 8, '\x80');
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", headerChunk(size, depth, interlaced, colourType));
    chunk(out, "IDAT", qCompress(row.repeated(4)).mid(4));
    chunk(out, "IEND", QByteArray());
    return out;
}

QByteArray FlatPng::bytes() const
{
    const QByteArray header = headerChunk(size, depth, interlaced, colourType);

    // Adam7's passes: first column and row, then the steps between them.
    struct Pass {
        int x, y, stepX, stepY;
    };
    const QList<Pass> passes = interlaced ? QList<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                          : QList<Pass>{{0, 0, 1, 1}};
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    QByteArray compressed;
    QByteArray buffer(256 * 1024, '\0');
    // Runs deflate until it leaves room in the buffer, since a full buffer may mean that more
    // output is waiting.
    auto feed = [&](const QByteArray& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            compressed.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    const int samples = colourType == 0 || colourType == 3 ? 1 : colourType == 6 ? 4 : 3;
    // Whole bytes only, so the depth must be 8 or 16: RGBA at 16 bits takes 8 bytes.
    const int bytesPerPixel = samples * depth / 8;
    for (const Pass& pass : passes) {
        // Pixels of the pass in one row, rounded up: at width 10 the second pass has (10 - 4 + 7)
        // / 8 = 1. A pass without pixels writes nothing, not even filter bytes.
        const qint64 across = size.width() > pass.x ? (size.width() - pass.x + pass.stepX - 1) / pass.stepX : 0;
        const qint64 down = size.height() > pass.y ? (size.height() - pass.y + pass.stepY - 1) / pass.stepY : 0;
        if (across == 0 || down == 0)
            continue;
        // Filter "none", then the pixels.
        const QByteArray row =
            QByteArray(1, '\0') + QByteArray(qsizetype(across * bytesPerPixel), colourType == 3 ? '\x01' : '\x80');
        for (qint64 y = 0; y < down; ++y)
            feed(row, Z_NO_FLUSH);
    }
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&stream);

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", header);
    // Palette rows use index 1, the second entry, whose grey of 80 80 80 matches the samples of
    // the other colour types. The palette must come before the image data.
    if (colourType == 3)
        chunk(out, "PLTE", QByteArray("\x30\x60\x90\x80\x80\x80", 6));
    chunk(out, "IDAT", compressed);
    chunk(out, "IEND", QByteArray());
    return out;
}

QByteArray flatGif(QSize size)
{
    QByteArray out("GIF89a", 6);
    auto little16 = [&out](int value) { out.append(char(value & 0xFF)).append(char(value >> 8)); };
    little16(size.width());
    little16(size.height());
    // A global table of two colours, background 0.
    out.append(char(0x80)).append('\0').append('\0');
    out.append("\x30\x60\x90\xFF\xFF\xFF", 6);
    out.append(',');
    little16(0);
    little16(0);
    little16(size.width());
    little16(size.height());
    out.append('\0');
    // LZW with 2-bit codes (3 bits on the wire): a clear code before every
    // second pixel keeps the width at 3, so each pixel is its own code.
    const int minimumCodeSize = 2;
    out.append(char(minimumCodeSize));
    QByteArray data;
    quint32 bits = 0;
    int filled = 0;
    // Codes fill each byte from its lowest bit. A picture of two pixels is the codes 4, 0, 0, 5:
    // twelve bits that become the bytes 04 0A.
    auto put = [&](int code) {
        bits |= quint32(code) << filled;
        filled += 3;
        while (filled >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            filled -= 8;
        }
    };
    const qint64 pixels = qint64(size.width()) * size.height();
    for (qint64 i = 0; i < pixels; ++i) {
        if (i % 2 == 0)
            put(4);
        put(0);
    }
    put(5);
    if (filled > 0)
        data.append(char(bits & 0xFF));
    // The data goes in blocks of at most 255 bytes, each behind its length; a length of zero then
    // ends them.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    out.append('\0').append(';');
    return out;
}

} // namespace cardora::test
