#pragma once

#include "StubHttpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace cardora::test {

// A stand-in for Anki with the AnkiConnect add-on, answering like the real
// one: HTTP 200 with {"result", "error"} for every request, "unsupported
// action" for actions it does not know. It starts like a fresh collection:
// the deck "Default" and the note types "Basic", "Basic (and reversed card)"
// and "Cloze". Scripted answers queued on server() ("POST", "/") go first.
// "storeMediaFile" with "deleteExisting": false never replaces a file: the
// same bytes keep their name, other bytes get "<stem>-<sha1>.<ext>"; the
// answer is the name stored.
class StubAnkiConnect {
public:
    struct Note {
        qint64 id = 0;
        QString deck;
        QString model;
        QMap<QString, QString> fields; // by the note type's field names
        QStringList tags;
    };

    StubAnkiConnect();

    QUrl url() const { return m_server.url(); }
    StubHttpServer& server() { return m_server; }

    // Seeding. addDeck returns the deck's id (the existing one if present).
    qint64 addDeck(const QString& name);
    void addModel(const QString& name, const QStringList& fieldNames);
    // The image-occlusion add-on's note type, with its fields.
    void addImageOcclusionModel();
    static const QStringList imageOcclusionFields;
    void removeModel(const QString& name);
    qint64 addNote(const QString& deck, const QString& model, const QMap<QString, QString>& fields,
                   const QStringList& tags = {}, qint64 id = 0);

    // A file the collection already holds (from another computer, say);
    // not an upload.
    void addMedia(const QString& name, const QByteArray& bytes) { m_media.insert(name, bytes); }

    // Answers to these actions (e.g. "storeMediaFile" of a large collection)
    // are held until the test releases them through server().releaseHeld();
    // what the request does to the collection is done on arrival.
    void holdAction(const QString& action, bool hold = true);

    // What Anki holds and what it was asked.
    QStringList deckNames() const { return m_decks.keys(); }
    QList<Note> notes() const { return m_notes; }
    QList<Note> addedNotes() const { return m_added; }       // through "addNote" only
    QStringList storedMediaNames() const { return m_mediaOrder; } // the names uploads got, first upload first
    QByteArray storedMedia(const QString& name) const { return m_media.value(name); }
    QStringList actions() const;                              // every request's action, in order
    QList<QJsonObject> requests(const QString& action) const; // their whole JSON bodies

private:
    QJsonObject answer(const QJsonObject& request);
    QJsonObject addNoteAction(const QJsonObject& params);
    QJsonObject findNotesAction(const QString& query) const;
    QJsonObject notesInfoAction(const QJsonArray& ids) const;
    QJsonObject storeMediaAction(const QJsonObject& params);

    StubHttpServer m_server;
    QStringList m_heldActions;
    QMap<QString, qint64> m_decks;
    QMap<QString, QStringList> m_models;
    QList<Note> m_notes;
    QList<Note> m_added;
    QMap<QString, QByteArray> m_media;
    QStringList m_mediaOrder;
    qint64 m_nextNoteId = 1700000000000;
    qint64 m_nextDeckId = 1600000000000;
};

} // namespace cardora::test
