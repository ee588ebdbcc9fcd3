// Anki's notes of a deck ("notesInfo" replies) turned into the sample cards
// the AI is shown: fields by note type, cloze markers and tags removed.
#include "FuzzSupport.h"

#include "anki/AnkiConnectError.h"
#include "anki/AnkiConnectResponse.h"
#include "app/RecentCardsRefresher.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    QList<NoteInfo> notes;
    try {
        notes = AnkiConnectResponse<QList<NoteInfo>>::fromBody(body).result.value_or(QList<NoteInfo>());
    } catch (const AnkiDecodingError&) {
    }
    for (const NoteInfo& note : notes) {
        QMap<QString, QString> fields;
        for (auto it = note.fields.cbegin(); it != note.fields.cend(); ++it)
            fields.insert(it.key(), it.value().value);
        RecentCardsRefresher::noteFieldsToSampleCard(note.modelName, fields);
    }
    // The text alone, as any field of any note type.
    const QString text = QString::fromUtf8(body);
    for (const char* model : {"Basic", "Cloze", "Vocabulary"})
        RecentCardsRefresher::noteFieldsToSampleCard(QString::fromLatin1(model),
                                               {{QStringLiteral("Front"), text}, {QStringLiteral("Text"), text}});
    return 0;
}
