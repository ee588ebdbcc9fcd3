// The image-search helper's output: JSON objects one per line, arriving in
// pieces of any size. The first byte picks the size of the pieces.
#include "FuzzSupport.h"

#include "language_cards/JsonLineReader.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = qsizetype(data[0]) * 97 + 1;
    const QByteArray output = fuzz::bytes(data + 1, size - 1);
    JsonLineReader reader;
    qsizetype lines = 0;
    for (qsizetype at = 0; at < output.size(); at += piece) {
        lines += reader.feed(output.mid(at, piece)).size();
        if (reader.pendingBytes() > JsonLineReader::maxLineBytes)
            std::abort();
    }
    if (lines > output.count('\n'))
        std::abort();
    return 0;
}
