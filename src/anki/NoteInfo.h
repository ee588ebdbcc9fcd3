#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>

namespace cardora {

struct NoteField {
    QString value; // as Anki stores it (HTML)

    friend bool operator==(const NoteField&, const NoteField&) = default;
};

// One note as "notesInfo" describes it. Field order in the note type is not
// kept: the reply gives the fields as a map.
struct NoteInfo {
    qint64 noteId = 0;
    QString modelName;
    QMap<QString, NoteField> fields;

    // Throws AnkiDecodingError when "noteId", "modelName", "fields" or a
    // field's "value" is missing or of the wrong type.
    static NoteInfo fromJson(const QJsonValue& json);

    friend bool operator==(const NoteInfo&, const NoteInfo&) = default;
};

} // namespace cardora
