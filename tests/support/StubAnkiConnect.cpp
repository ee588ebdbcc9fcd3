/*
 * Answers AnkiConnect requests from a collection held in memory. The constructor installs a
 * handler that parses each body and passes it to answer(), which checks the protocol version and
 * picks the method for the action. Those methods work on the same decks, note types, notes and
 * media that the seeding calls fill, so what a test seeds and what the app adds meet in one state.
 * The lists of uploads and added notes are kept apart from it, so that a test can tell the app's
 * work from its own seeds.
 */
#include "StubAnkiConnect.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>

namespace cardora::test {

namespace {
// Success and failure both carry both keys, the unused one null, so a client can tell them apart
// by "error" alone.
QJsonObject reply(const QJsonValue& result)
{
    return QJsonObject{{"result", result}, {"error", QJsonValue::Null}};
}

QJsonObject failure(const QString& message)
{
    return QJsonObject{{"result", QJsonValue::Null}, {"error", message}};
}

// "name-<sha1 of the bytes>.ext", the form of the name Anki gives a file
// whose name another file holds.
QString withHashSuffix(const QString& name, const QByteArray& content)
{
    // The hash goes before the last dot only: "a.b.png" becomes "a.b-<sha1>.png".
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex());
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot at all (-1) or only a leading one (0, as in ".png") leaves no stem to split, so the
    // hash goes at the end.
    if (dot <= 0)
        return name + u'-' + hash;
    return name.left(dot) + u'-' + hash + name.mid(dot);
}

// A deck: search term as Anki reads it: inside the name, \\ \" \* \_ stand
// for themselves, a bare * matches any run of characters and a bare _ one
// character. Names compare without regard to case and take in child decks.
std::optional<QRegularExpression> deckSearchPattern(const QString& query)
{
    const QString text = query.trimmed();
    if (!text.startsWith(QLatin1String("deck:")))
        return std::nullopt;
    // Starts just past the five characters of "deck:". Quotes are understood around the name
    // alone; a term quoted as a whole, "deck:My Deck", has already been turned away by the prefix
    // test.
    qsizetype i = 5;
    const bool quoted = i < text.size() && text.at(i) == u'"';
    if (quoted)
        ++i;
    QString pattern;
    bool closed = !quoted;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Tested ahead of the other characters, so that an escaped quote does not end the name and
        // an escaped * or _ is no wildcard. A lone backslash at the end of an unquoted term has
        // nothing to escape and falls through to match itself.
        if (c == u'\\' && i + 1 < text.size()) {
            pattern += QRegularExpression::escape(QString(text.at(++i)));
        } else if (quoted && c == u'"') {
            closed = true;
            ++i;
            break;
        } else if (!quoted && c.isSpace()) {
            break;
        } else if (c == u'*') {
            pattern += QLatin1String(".*");
        } else if (c == u'_') {
            pattern += QLatin1Char('.');
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    // For deck:A tag:x the loop stops at the space with i = 6, short of the end, so the second
    // term is noticed rather than silently ignored.
    if (!closed || i < text.size())
        return std::nullopt; // unbalanced quotes or more terms: not a plain deck search
    // Anchored at both ends: deck:"A_c" becomes ^A.c(::.*)?$, which matches "abc" and "ABC::Child"
    // but not "abcd".
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1String("(::.*)?$"),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}
} // namespace

StubAnkiConnect::StubAnkiConnect()
{
    // Inserted directly, so the id is 1 and the counter for later decks is not touched.
    m_decks.insert("Default", 1);
    addModel("Basic", {"Front", "Back"});
    addModel("Basic (and reversed card)", {"Front", "Back"});
    addModel("Cloze", {"Text", "Back Extra"});
    m_server.setHandler([this](const StubRequest& request) -> std::optional<StubResponse> {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return StubResponse::json(failure("request is not a JSON object"));
        StubResponse response = StubResponse::json(answer(document.object()));
        // Looked up after answer() has run, so a held reply already tells of a change that is
        // made.
        response.held = m_heldActions.contains(document.object().value("action").toString());
        return response;
    });
}

void StubAnkiConnect::holdAction(const QString& action, bool hold)
{
    // Removing first keeps at most one entry per action, however often a test asks for it to be
    // held.
    m_heldActions.removeAll(action);
    if (hold)
        m_heldActions.append(action);
}

qint64 StubAnkiConnect::addDeck(const QString& name)
{
    // A known name keeps its id and uses up no number of the counter.
    if (!m_decks.contains(name))
        m_decks.insert(name, m_nextDeckId++);
    return m_decks.value(name);
}

void StubAnkiConnect::addModel(const QString& name, const QStringList& fieldNames)
{
    // A name added again gets the new field list in place of the old. The order counts: the first
    // field is the one addNoteAction() wants filled and compares for duplicates.
    m_models.insert(name, fieldNames);
}

// The order is part of the data: notesInfo reports it, and "ID (hidden)", being first, must not be
// empty when a note is added.
const QStringList StubAnkiConnect::imageOcclusionFields{
    "ID (hidden)", "Header", "Image", "Question Mask", "Footer", "Remarks", "Sources", "Extra 1", "Extra 2",
    "Answer Mask", "Original Mask"};

void StubAnkiConnect::addImageOcclusionModel()
{
    addModel(QStringLiteral("Image Occlusion Enhanced"), imageOcclusionFields);
}

void StubAnkiConnect::removeModel(const QString& name)
{
    m_models.remove(name);
}

qint64 StubAnkiConnect::addNote(const QString& deck, const QString& model, const QMap<QString, QString>& fields,
                                const QStringList& tags, qint64 id)
{
    // Seeding makes a missing deck, where the "addNote" action refuses it. The note type is not
    // checked here, so a note of an unknown type can be seeded too.
    addDeck(deck);
    // An id of 0 asks for the next number; a given id is taken as it is and does not move the
    // counter.
    Note note{id ? id : m_nextNoteId++, deck, model, fields, tags};
    m_notes.append(note);
    return note.id;
}

QStringList StubAnkiConnect::actions() const
{
    // Derived from the server's recorded requests rather than kept here. A request without an
    // action adds an empty string, so positions still match the requests.
    QStringList result;
    for (const StubRequest& request : m_server.requests())
        result.append(request.json().value("action").toString());
    return result;
}

QList<QJsonObject> StubAnkiConnect::requests(const QString& action) const
{
    QList<QJsonObject> result;
    for (const StubRequest& request : m_server.requests()) {
        const QJsonObject body = request.json();
        if (body.value("action").toString() == action)
            result.append(body);
    }
    return result;
}

QJsonObject StubAnkiConnect::answer(const QJsonObject& request)
{
    const QString action = request.value("action").toString();
    const QJsonObject params = request.value("params").toObject();
    // Comes before the action is looked at, so even "version" needs it. A missing version, or "6"
    // sent as a string, reads as 0 and is refused.
    if (request.value("version").toInt() != 6)
        return failure("unsupported version");

    if (action == "version")
        return reply(6);
    if (action == "deckNames")
        return reply(QJsonArray::fromStringList(m_decks.keys()));
    if (action == "deckNamesAndIds") {
        QJsonObject decks;
        for (auto it = m_decks.begin(); it != m_decks.end(); ++it)
            decks.insert(it.key(), it.value());
        return reply(decks);
    }
    if (action == "modelNames")
        return reply(QJsonArray::fromStringList(m_models.keys()));
    if (action == "createDeck") {
        const QString deck = params.value("deck").toString();
        // Trimming is for this test only: a name with spaces around it is stored with them.
        if (deck.trimmed().isEmpty())
            return failure("deck name must not be empty");
        return reply(addDeck(deck));
    }
    if (action == "findNotes")
        return findNotesAction(params.value("query").toString());
    if (action == "notesInfo")
        return notesInfoAction(params.value("notes").toArray());
    if (action == "addNote")
        return addNoteAction(params.value("note").toObject());
    if (action == "storeMediaFile")
        return storeMediaAction(params);
    return failure("unsupported action");
}

QJsonObject StubAnkiConnect::addNoteAction(const QJsonObject& note)
{
    const QString modelName = note.value("modelName").toString();
    const QString deckName = note.value("deckName").toString();
    // The checks run in a fixed order, note type, deck, empty first field, duplicate, and a note
    // with several faults is told only the first.
    if (!m_models.contains(modelName))
        return failure("model was not found: " + modelName);
    if (!m_decks.contains(deckName))
        return failure("deck was not found: " + deckName);

    // Like the add-on: field names match without regard to case; names the
    // note type lacks are dropped.
    const QStringList fieldNames = m_models.value(modelName);
    // Fields the request leaves out are stored as empty strings, so a stored note has an entry for
    // each field of its type.
    QMap<QString, QString> fields;
    for (const QString& name : fieldNames)
        fields.insert(name, QString());
    const QJsonObject given = note.value("fields").toObject();
    for (auto it = given.begin(); it != given.end(); ++it) {
        for (const QString& name : fieldNames) {
            if (name.compare(it.key(), Qt::CaseInsensitive) == 0)
                fields[name] = it.value().toString();
        }
    }
    // A note type without fields gives an empty string here as well, and the note is refused as
    // empty.
    const QString first = fields.value(fieldNames.value(0));
    if (first.trimmed().isEmpty())
        return failure("cannot create note because it is empty");

    const QJsonObject options = note.value("options").toObject();
    if (!options.value("allowDuplicate").toBool(false)) {
        // A duplicate has the same note type and exactly the same first field; the other fields do
        // not count. The whole collection is searched unless the scope is "deck", and then only
        // the named deck itself, not its children.
        const bool deckScope = options.value("duplicateScope").toString() == "deck";
        for (const Note& existing : m_notes) {
            if (existing.model == modelName && existing.fields.value(fieldNames.value(0)) == first
                && (!deckScope || existing.deck == deckName))
                return failure("cannot create note because it is a duplicate");
        }
    }

    QStringList tags;
    for (const QJsonValue& tag : note.value("tags").toArray())
        tags.append(tag.toString());
    const qint64 id = addNote(deckName, modelName, fields, tags);
    // Relies on addNote() appending, which makes the last note the one just made.
    m_added.append(m_notes.last());
    return reply(id);
}

QJsonObject StubAnkiConnect::findNotesAction(const QString& query) const
{
    // A search the pattern cannot express is an error, not an empty result, so a test does not
    // mistake it for a deck without notes.
    const auto pattern = deckSearchPattern(query);
    if (!pattern)
        return failure("stub AnkiConnect cannot search for: " + query);
    QJsonArray ids;
    for (const Note& note : m_notes) {
        if (pattern->match(note.deck).hasMatch())
            ids.append(note.id);
    }
    return reply(ids);
}

QJsonObject StubAnkiConnect::notesInfoAction(const QJsonArray& ids) const
{
    QJsonArray result;
    // One entry for each id asked, in the order asked, so a caller can pair answers with ids by
    // position.
    for (const QJsonValue& idValue : ids) {
        // Generated ids start at 1700000000000, too large for the 32 bits of toInt().
        const qint64 id = idValue.toInteger();
        QJsonObject info;
        for (const Note& note : m_notes) {
            if (note.id != id)
                continue;
            QJsonObject fields;
            // Once the note type has been removed, the note's own field names serve instead, in
            // alphabetical order.
            const QStringList names = m_models.value(note.model, note.fields.keys());
            for (qsizetype order = 0; order < names.size(); ++order)
                fields.insert(names.at(order),
                              QJsonObject{{"value", note.fields.value(names.at(order))}, {"order", int(order)}});
            // Each note has one invented card, numbered one above it: note 1700000000000 has card
            // 1700000000001. The "mod" time is fixed and does not show changes.
            info = QJsonObject{{"noteId", note.id},
                               {"modelName", note.model},
                               {"tags", QJsonArray::fromStringList(note.tags)},
                               {"fields", fields},
                               {"cards", QJsonArray{note.id + 1}},
                               {"mod", 1700000000}};
        }
        result.append(info); // {} for an id Anki does not know
    }
    return reply(result);
}

QJsonObject StubAnkiConnect::storeMediaAction(const QJsonObject& params)
{
    if (!params.value("filename").isString())
        return failure("storeMediaFile() missing 1 required positional argument: 'filename'");
    const QString name = params.value("filename").toString();
    QByteArray content;
    // When several sources are given, "data" wins over "path" and "path" over "url".
    if (params.contains("data")) {
        content = QByteArray::fromBase64(params.value("data").toString().toLatin1());
    } else if (params.contains("path")) {
        // Opened from the disk of the process running the stub, so the path must be readable
        // there.
        QFile file(params.value("path").toString());
        if (!file.open(QIODevice::ReadOnly))
            return failure("cannot read " + file.fileName());
        content = file.readAll();
    } else if (params.contains("url")) {
        // Nothing is downloaded: the address itself becomes the file's content, where a test can
        // read which one was asked for.
        content = params.value("url").toString().toUtf8();
    } else {
        return failure("You must provide a \"data\", \"path\", or \"url\" field.");
    }
    // Like Anki: asked not to delete what it holds, it keeps the name for
    // the same bytes and stores other bytes under the name with a hash of
    // them appended to its stem. Without the flag (or with true) it replaces.
    QString stored = name;
    // Files seeded with addMedia() count as held too. If "a.png" is held with other bytes, the
    // upload is stored as "a-<sha1>.png" and "a.png" stays as it was.
    if (!params.value("deleteExisting").toBool(true) && m_media.contains(name) && m_media.value(name) != content)
        stored = withHashSuffix(name, content);
    // A name is listed once, at its first upload, however often it is replaced later; a seeded
    // file enters the list only when it is uploaded as well.
    if (!m_mediaOrder.contains(stored))
        m_mediaOrder.append(stored);
    m_media.insert(stored, content);
    return reply(stored);
}

} // namespace cardora::test
