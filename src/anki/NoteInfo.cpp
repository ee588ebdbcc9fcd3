/*
 * Reads one note out of a decoded reply and checks each part before using it. The first part that
 * does not fit throws, so a half-filled note is not returned.
 */
#include "anki/NoteInfo.h"

#include "anki/AnkiConnectError.h"
#include "base/Json.h"

#include <QJsonObject>

namespace cardora {

NoteInfo NoteInfo::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        throw AnkiDecodingError(QStringLiteral("a note is not an object"));
    const QJsonObject object = json.toObject();
    NoteInfo note;
    const auto id = json::int64(object.value(QStringLiteral("noteId")));
    if (!id)
        throw AnkiDecodingError(QStringLiteral("note without a valid \"noteId\""));
    note.noteId = *id;
    const QJsonValue model = object.value(QStringLiteral("modelName"));
    if (!model.isString())
        throw AnkiDecodingError(QStringLiteral("note without \"modelName\""));
    note.modelName = model.toString();
    const QJsonValue fields = object.value(QStringLiteral("fields"));
    if (!fields.isObject())
        throw AnkiDecodingError(QStringLiteral("note without \"fields\""));
    const QJsonObject fieldMap = fields.toObject();
    // An empty "fields" object is accepted and gives a note without fields.
    for (auto it = fieldMap.begin(); it != fieldMap.end(); ++it) {
        // On an entry that is not an object, toObject() gives an empty one and the lookup an
        // undefined value, so reading before the check below does no harm.
        const QJsonValue value = it.value().toObject().value(QStringLiteral("value"));
        if (!it.value().isObject() || !value.isString())
            throw AnkiDecodingError(QStringLiteral("field \"%1\" without \"value\"").arg(it.key()));
        note.fields.insert(it.key(), NoteField{value.toString()});
    }
    return note;
}

} // namespace cardora
