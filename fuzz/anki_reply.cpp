// Bodies of AnkiConnect replies, read as every result type the client asks for.
#include "FuzzSupport.h"

#include "anki/AnkiConnectError.h"
#include "anki/AnkiConnectResponse.h"

using namespace cardora;

namespace {
template <typename T>
void decode(const QByteArray& body)
{
    try {
        AnkiConnectResponse<T>::fromBody(body);
    } catch (const AnkiDecodingError&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    decode<qint64>(body);
    decode<QString>(body);
    decode<std::optional<QString>>(body);
    decode<QStringList>(body);
    decode<QList<qint64>>(body);
    decode<QMap<QString, qint64>>(body);
    decode<QList<NoteInfo>>(body);
    return 0;
}
