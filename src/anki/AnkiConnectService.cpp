/*
 * Talks to AnkiConnect over HTTP: an action and its parameters become a JSON envelope, one POST
 * carries it, and the reply is decoded into the type the caller wants. Public methods that need
 * several steps pass a copy of m_link to a static coroutine, which then works on its own values
 * and not on the service object. requestBody() and post() are separate so that a media upload can
 * build its large body on a worker thread first. When no answer comes, the connection check falls
 * back to looking through the process list.
 */
#include "anki/AnkiConnectService.h"

#include "anki/NoteFieldText.h"
#include "base/Log.h"
#include "base/Worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace cardora {

using namespace Qt::StringLiterals;

namespace {

// Built outside the coroutines: g++ 12 miscompiles braced lists there.
AnkiParams oneParam(const QString& key, const QVariant& value)
{
    AnkiParams params;
    params.insert(key, value);
    return params;
}

// The map sorts by field name, so the argument order does not matter; with equal names the second
// text would replace the first.
QMap<QString, QString> twoFields(const QString& firstName, const QString& first, const QString& secondName,
                                 const QString& second)
{
    QMap<QString, QString> fields;
    fields.insert(firstName, first);
    fields.insert(secondName, second);
    return fields;
}

// Keeps a name inside the folder it is joined to: "cat.png" passes, while "../cat.png",
// "a/cat.png" and ".cat" fail. A null character is refused because it would end the path early in
// a system call.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0));
}

// A name Anki answered with: one plain file name, no control characters.
bool isStoredName(const QString& name)
{
    return isPlainFileName(name)
        && std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Text for the log, such as "[30, 20]"; an empty list gives "[]".
QString idList(const QList<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts.append(QString::number(id));
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Gives the last path component: "/usr/bin/anki (deleted)" becomes "anki", and text without a
// slash is returned whole.
QString fileNameOf(const QByteArray& path)
{
    QString text = QString::fromLocal8Bit(path);
    // An executable replaced on disk since it started is still the same program.
    const QLatin1String deleted(" (deleted)");
    if (text.endsWith(deleted))
        text.chop(deleted.size());
    const qsizetype slash = text.lastIndexOf(u'/');
    return slash < 0 ? text : text.mid(slash + 1);
}

// Compares the whole file name, ignoring case: "/opt/Anki" matches, "anki-helper" and "anki.py" do
// not.
bool namesAnki(const QByteArray& path)
{
    return fileNameOf(path).compare(QLatin1String("anki"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Leaves the media folder empty, so addLangNote() refuses a card that has an audio or picture
// file, while a card without files still works.
AnkiConnectService::AnkiConnectService(QUrl baseUrl, int version)
    : AnkiConnectService(std::move(baseUrl), QString(), version)
{
}

// Uses the HTTP client that HttpClient::process() returns; the next constructor takes one from the
// caller.
AnkiConnectService::AnkiConnectService(QUrl baseUrl, QString mediaDirectory, int version)
    : AnkiConnectService(std::move(baseUrl), HttpClient::process(), std::move(mediaDirectory), version)
{
}

AnkiConnectService::AnkiConnectService(QUrl baseUrl, HttpClient& http, QString mediaDirectory, int version)
{
    m_link.baseUrl = std::move(baseUrl);
    m_link.mediaDirectory = std::move(mediaDirectory);
    m_link.version = version;
    // Kept as a plain pointer and copied into each running request, so the client must outlive the
    // service and its unfinished requests.
    m_link.http = &http;
}

// No parameters and an empty map stay different: the first leaves "params" out of the JSON, the
// second writes an empty object.
AnkiConnectRequest AnkiConnectService::makeRequest(const QString& action, int version,
                                                   const std::optional<AnkiParams>& params)
{
    AnkiConnectRequest request;
    request.action = action;
    request.version = version;
    if (params) {
        QMap<QString, AnyCodable> wrapped;
        for (auto it = params->begin(); it != params->end(); ++it)
            wrapped.insert(it.key(), AnyCodable(it.value()));
        request.params = wrapped;
    }
    return request;
}

// A parameter that cannot be encoded is reported as an AnkiConnectError, so callers need not know
// the encoder's own exception.
QByteArray AnkiConnectService::requestBody(const QString& action, const std::optional<AnkiParams>& params)
{
    try {
        // The envelope always carries the API version this client speaks.
        return makeRequest(action, apiVersion, params).toBody();
    } catch (const AnyCodableEncodingError&) {
        throw AnkiConnectError::invalidResponse();
    }
}

// Not a coroutine itself: the body is built during the call, so an encoding error is thrown at
// once and not when the task is awaited.
QCoro::Task<QByteArray> AnkiConnectService::exchange(Link link, QString action, std::optional<AnkiParams> params)
{
    return post(std::move(link), requestBody(action, params));
}

// The parameters are taken by value so that they live in the coroutine's frame while it waits for
// the network. A bad address or a missing client fails before any request is made.
QCoro::Task<QByteArray> AnkiConnectService::post(Link link, QByteArray body)
{
    if (!HttpClient::isFetchable(link.baseUrl))
        throw AnkiConnectError::connectionFailed();
    if (!link.http)
        throw AnkiConnectError::connectionFailed();

    QNetworkRequest request(link.baseUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // One exchange per call: a redirect is an answer, not a second request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    HttpOptions options;
    options.timeoutMs = link.timeoutMs;
    // An answer trickling in never trips the idle limit above.
    options.totalTimeoutMs = link.exchangeTimeoutMs;
    // Transport failures reach the caller as the HttpError they are.
    const HttpAnswer answer = co_await link.http->post(request, body, options);
    // Since redirects are not followed, a 302 ends here too, like any status other than 200.
    if (answer.status != 200)
        throw AnkiConnectError::ankiNotRunning();
    co_return answer.body;
}

// Queries

QCoro::Task<QList<qint64>> AnkiConnectService::findNotes(const QString& query) const
{
    return sendRequest<QList<qint64>>(u"findNotes"_s, AnkiParams{{u"query"_s, query}});
}

QCoro::Task<QList<NoteInfo>> AnkiConnectService::notesInfo(const QList<qint64>& ids) const
{
    // The ids go in as 64-bit integers inside variants, the form AnkiParams carries. An empty list
    // is still sent.
    QVariantList notes;
    for (qint64 id : ids)
        notes.append(id);
    return sendRequest<QList<NoteInfo>>(u"notesInfo"_s, AnkiParams{{u"notes"_s, notes}});
}

// Builds a search that takes the deck name literally: My_Deck becomes deck:"My\_Deck". Unescaped,
// * and _ are wildcards in Anki's search, and a quote would end the quoted part.
QString AnkiConnectService::deckSearch(const QString& deckName)
{
    QString escaped;
    // Room for the name and a few escapes; with more of them the string simply grows.
    escaped.reserve(deckName.size() + 4);
    for (const QChar c : deckName) {
        // The backslash has to be escaped as well, or one in the name would act on the character
        // after it.
        if (c == u'\\' || c == u'"' || c == u'*' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u"deck:\""_s + escaped + QLatin1Char('"');
}

QCoro::Task<QList<qint64>> AnkiConnectService::recentNoteIds(const QString& deck, int limit) const
{
    return recentNoteIdsVia(m_link, deck, limit);
}

// Anki returns the matching ids and the choice is made here: for 100, 300, 200 and a limit of 2
// the result is 300, 200. Request errors pass to the caller.
QCoro::Task<QList<qint64>> AnkiConnectService::recentNoteIdsVia(Link link, QString deck, int limit)
{
    logLine(u"📋 [RecentCards] Fetching recent notes for deck: "_s + deck);
    const AnkiParams params = oneParam(u"query"_s, deckSearch(deck));
    QList<qint64> ids = co_await sendRequestVia<QList<qint64>>(link, u"findNotes"_s, params);
    logLine(u"📋 [RecentCards] Found %1 total notes in deck"_s.arg(ids.size()));
    // Note ids are creation times in milliseconds: the largest are the newest.
    std::sort(ids.begin(), ids.end(), std::greater<qint64>());
    // A negative limit counts as 0 and gives an empty list; a limit beyond the list's size keeps
    // the whole list.
    const QList<qint64> kept = ids.mid(0, std::max(0, limit));
    logLine(u"📋 [RecentCards] Returning top %1 most recent"_s.arg(limit));
    logLine(u"📋 [RecentCards] Recent note IDs: "_s + idList(kept));
    co_return kept;
}

QCoro::Task<bool> AnkiConnectService::isImageOcclusionAvailable() const
{
    return imageOcclusionVia(m_link);
}

// A failed request counts as not available, so false does not tell a missing note type from Anki
// not answering.
QCoro::Task<bool> AnkiConnectService::imageOcclusionVia(Link link)
{
    QStringList names;
    try {
        names = co_await sendRequestVia<QStringList>(link, u"modelNames"_s, std::nullopt);
    } catch (...) {
        co_return false;
    }
    // Either name is enough, but it must match exactly, including case.
    co_return names.contains(u"Image Occlusion Enhanced"_s)
        || names.contains(u"Image Occlusion"_s);
}

// Notes and media

AnkiParams AnkiConnectService::defaultNoteOptions()
{
    // With these options Anki refuses a note that duplicates one in the target deck, and addNote
    // then fails; the same note in another deck does not count.
    return {{u"allowDuplicate"_s, false}, {u"duplicateScope"_s, u"deck"_s}};
}

// Builds the object that goes under the "note" key. The caller may still add keys to it, as the
// Quizlet import does with "tags".
AnkiParams AnkiConnectService::makeNoteParams(const QString& deckName, const QString& modelName,
                                              const QMap<QString, QString>& fields, const AnkiParams& options)
{
    // The options and parameters travel as variants, so the string map is converted to a variant
    // map first.
    QVariantMap fieldMap;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        fieldMap.insert(it.key(), it.value());
    return {
        {u"deckName"_s, deckName},
        {u"modelName"_s, modelName},
        {u"fields"_s, fieldMap},
        {u"options"_s, QVariantMap(options)},
    };
}

// Shared by the three add methods below, which differ just in note type and field names. Anki
// looks both up by name, so they have to match the collection's own spelling.
QCoro::Task<qint64> AnkiConnectService::addTwoFieldNote(Link link, QString modelName, QString firstField,
                                                        QString first, QString secondField, QString second,
                                                        QString deckName)
{
    const auto fields = twoFields(firstField, NoteFieldText::withLineBreaks(first), secondField,
                                  NoteFieldText::withLineBreaks(second));
    const AnkiParams params = oneParam(u"note"_s, makeNoteParams(deckName, modelName, fields, defaultNoteOptions()));
    co_return co_await sendRequestVia<qint64>(link, u"addNote"_s, params);
}

QCoro::Task<qint64> AnkiConnectService::addBasicNote(const QString& front, const QString& back,
                                                     const QString& deckName) const
{
    return addTwoFieldNote(m_link, u"Basic"_s, u"Front"_s, front, u"Back"_s,
                           back, deckName);
}

QCoro::Task<qint64> AnkiConnectService::addReversedNote(const QString& front, const QString& back,
                                                        const QString& deckName) const
{
    return addTwoFieldNote(m_link, u"Basic (and reversed card)"_s, u"Front"_s, front,
                           u"Back"_s, back, deckName);
}

// The text must already contain its cloze markers, such as {{c1::Paris}}; none are added here.
QCoro::Task<qint64> AnkiConnectService::addClozeNote(const QString& text, const QString& backExtra,
                                                     const QString& deckName) const
{
    return addTwoFieldNote(m_link, u"Cloze"_s, u"Text"_s, text,
                           u"Back Extra"_s, backExtra, deckName);
}

QCoro::Task<AnkiConnectService::LangNote> AnkiConnectService::addLangNote(const LangCardData& card,
                                                                          const QString& deckName) const
{
    // Passes the card's parts as separate values, so the coroutine holds no reference to the card.
    // The two local paths are used as plain file names inside the media folder, not as full paths.
    return addLangNoteVia(m_link, card.baseForm, card.ipa, card.pronunciationLocalPath, card.imageLocalPath,
                          deckName);
}

// The order matters: names are checked, files are uploaded, and the note is made last because its
// fields need the names Anki stored the files under. If a later step throws, files already
// uploaded stay in Anki and no note is made.
QCoro::Task<AnkiConnectService::LangNote> AnkiConnectService::addLangNoteVia(Link link, QString baseForm, QString ipa,
                                                                             std::optional<QString> audioName,
                                                                             std::optional<QString> imageName,
                                                                             QString deckName)
{
    logLine(u"📝 Creating Lang note for: "_s + baseForm);
    // A bad name would otherwise surface only after the audio went up.
    if (audioName && !isPlainFileName(*audioName))
        throw InvalidMediaFileName(*audioName);
    if (imageName && !isPlainFileName(*imageName))
        throw InvalidMediaFileName(*imageName);
    // Also checked before the first upload. A card without files needs no media folder.
    if ((audioName || imageName) && link.mediaDirectory.isEmpty())
        throw PlatformError(u"No media folder was given for the card's files"_s);
    LangNote note;
    // The front is built as word, line break, pronunciation, and after another line break the
    // sound tag if there is audio.
    QString front = baseForm + u"<br>"_s + ipa;
    if (audioName) {
        const QString stored =
            co_await storeMediaFileVia(link, link.mediaDirectory + QLatin1Char('/') + *audioName, *audioName);
        // The tag uses the stored name, which may differ from the one asked for; the requested
        // name could play another note's file.
        front += u"<br>"_s + NoteFieldText::soundTag(stored);
        note.audioName = stored;
    }
    // Stays empty when the card has no picture.
    QString back;
    if (imageName) {
        const QString stored =
            co_await storeMediaFileVia(link, link.mediaDirectory + QLatin1Char('/') + *imageName, *imageName);
        back = NoteFieldText::imageTag(stored);
        note.imageName = stored;
    }
    const auto fields = twoFields(u"Front"_s, front, u"Back"_s, back);
    const AnkiParams params = oneParam(
        u"note"_s, makeNoteParams(deckName, u"Basic (and reversed card)"_s, fields, defaultNoteOptions()));
    note.id = co_await sendRequestVia<qint64>(link, u"addNote"_s, params);
    co_return note;
}

QCoro::Task<QString> AnkiConnectService::storeMediaFile(const QString& filePath, const QString& name) const
{
    return storeMediaFileVia(m_link, filePath, name);
}

// Returns the name Anki stored the file under, which callers must use in place of the one they
// asked for.
QCoro::Task<QString> AnkiConnectService::storeMediaFileVia(Link link, QString filePath, QString name)
{
    // Checked here as well because storeMediaFile() reaches this point without the checks made for
    // Lang notes.
    if (!isPlainFileName(name))
        throw InvalidMediaFileName(name);
    logLine(u"📤 Uploading media file to Anki: "_s + name);
    // A picture of many megabytes: reading it, its Base64 and the request
    // body are made on a worker, never on the GUI thread.
    auto makeBody = [filePath, name] {
        // The lambda captures copies of both strings, since it runs on another thread.
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw PlatformError(file.errorString(), int(file.error()));
        const QByteArray content = file.readAll();
        // readAll() returns whatever it got before a failure, so without this check a cut-off file
        // could be uploaded.
        if (file.error() != QFileDevice::NoError)
            throw PlatformError(file.errorString(), int(file.error()));
        AnkiParams params = oneParam(u"filename"_s, name);
        // JSON cannot hold raw bytes. Base64 makes them text a third larger: 3 MB become 4 MB.
        params.insert(u"data"_s, QString::fromLatin1(content.toBase64()));
        // A file of that name may be another note's (one made on another
        // computer, or before the media cache was emptied): Anki keeps it
        // and says which name it stored these bytes under.
        params.insert(u"deleteExisting"_s, false);
        return requestBody(u"storeMediaFile"_s, params);
    };
    const QByteArray body = co_await onWorker(std::move(makeBody));
    // The body is ready, so it goes straight to post() and the reply is decoded here.
    const QString stored = resultOf<QString>(co_await post(link, body));
    // The name goes into a note's markup as it is.
    if (!isStoredName(stored))
        throw AnkiConnectError::invalidResponse();
    logLine(u"✅ Media file uploaded successfully: "_s + name);
    if (stored != name)
        logLine(u"   Anki holds other bytes under that name; stored as: "_s + stored);
    co_return stored;
}

QCoro::Task<void> AnkiConnectService::createDeck(const QString& deckName) const
{
    return createDeckVia(m_link, deckName);
}

QCoro::Task<void> AnkiConnectService::createDeckVia(Link link, QString deckName)
{
    const AnkiParams params = oneParam(u"deck"_s, deckName);
    // The deck's id is not needed, but a reply that is not an integer still throws.
    co_await sendRequestVia<qint64>(link, u"createDeck"_s, params);
}

QCoro::Task<int> AnkiConnectService::importQuizletCards(const QString& deckName, const QList<QuizletCard>& cards,
                                                        const QString& cardType, bool reversed) const
{
    return importQuizletVia(m_link, deckName, cards, cardType, reversed);
}

// Sends one addNote request at a time, in list order. A failure to create the deck ends the
// import, while a failed card is logged and skipped; the result is the number of cards added, from
// 0 to the size of the list.
QCoro::Task<int> AnkiConnectService::importQuizletVia(Link link, QString deckName, QList<QuizletCard> cards,
                                                      QString cardType, bool reversed)
{
    const qsizetype total = cards.size();
    logLine(u"📥 Importing %1 Quizlet cards to deck '%2'..."_s.arg(total).arg(deckName));
    co_await createDeckVia(link, deckName);

    // The reversed flag has an effect for "Basic" alone: "Cloze" ignores it, and an unknown card
    // type falls back to plain Basic.
    const bool cloze = cardType == QLatin1String("Cloze");
    QString modelName = u"Basic"_s;
    if (cloze)
        modelName = u"Cloze"_s;
    else if (cardType == QLatin1String("Basic") && reversed)
        modelName = u"Basic (and reversed card)"_s;

    int added = 0;
    for (qsizetype index = 0; index < total; ++index) {
        // Counted from 1 for the log messages.
        const qsizetype k = index + 1;
        const QuizletCard& card = cards.at(index);
        // Quizlet gives plain text; Anki fields are HTML.
        const QString term = NoteFieldText::escaped(card.term);
        // Term and definition are escaped before cloze markers and line breaks are added, because
        // escaping afterwards would turn that markup into visible text.
        const QString definition = NoteFieldText::escaped(card.definition);
        QMap<QString, QString> fields;
        if (cloze) {
            // The term is the hidden part: Paris with the definition Capital of France gives
            // "{{c1::Paris}} Capital of France".
            fields.insert(u"Text"_s,
                          NoteFieldText::withLineBreaks(u"{{c1::"_s + term + u"}} "_s + definition));
        } else {
            fields.insert(u"Front"_s, NoteFieldText::withLineBreaks(term));
            fields.insert(u"Back"_s, NoteFieldText::withLineBreaks(definition));
        }
        AnkiParams note = makeNoteParams(deckName, modelName, fields, defaultNoteOptions());
        // The tag sits beside "fields" in the note, and lets the user find imported notes later.
        note.insert(u"tags"_s, QStringList(u"quizlet-import"_s));
        const AnkiParams params = oneParam(u"note"_s, note);
        bool ok = false;
        QString failure;
        try {
            // The new note's id is dropped. A duplicate refused by the default options throws here
            // and so counts as a failed card.
            co_await sendRequestVia<qint64>(link, u"addNote"_s, params);
            ok = true;
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (ok) {
            ++added;
            // k is the position in the list, not the number added: if card 10 fails, the next
            // progress line can come at card 20.
            if (k % 10 == 0)
                logLine(u"   Imported %1/%2 cards..."_s.arg(k).arg(total));
        } else {
            // The term and the error text are filled in by one arg() call, so a "%3" inside a term
            // is not taken for a placeholder.
            logLine(u"⚠️ Failed to add card %1: '%2' - %3"_s.arg(k).arg(card.term, failure));
        }
    }
    logLine(u"✅ Successfully imported %1/%2 cards to '%3'"_s.arg(added).arg(total).arg(deckName));
    co_return added;
}

// Connection check

QCoro::Task<int> AnkiConnectService::checkConnection() const
{
    return checkConnectionVia(m_link);
}

// Gives 0 when AnkiConnect answers, 2 when it does not but an Anki process is found, and 1 when
// there is neither. The process list is read just in the last two cases.
QCoro::Task<int> AnkiConnectService::checkConnectionVia(Link link)
{
    bool answered = false;
    try {
        // The version number itself is ignored; a decodable answer is enough.
        co_await sendRequestVia<qint64>(link, u"version"_s, std::nullopt);
        answered = true;
    } catch (...) {
        // Why it failed does not matter: the process list decides.
    }
    if (answered)
        co_return 0;
    co_return isAnkiProcessRunningAt(link.processRoot) ? 2 : 1;
}

bool AnkiConnectService::isAnkiProcessRunning() const
{
    return isAnkiProcessRunningAt(m_link.processRoot);
}

// Looks through a folder laid out like Linux's /proc and stops at the first match. A folder that
// does not exist lists no entries, so the result is false.
bool AnkiConnectService::isAnkiProcessRunningAt(const QString& processRoot)
{
    const QString ownPid = QString::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(processRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // Entries such as "self" or "sys" are not process ids, and this program must not find
        // itself.
        if (!numeric || pid == ownPid)
            continue;
        const QString folder = processRoot + QLatin1Char('/') + pid;

        // The executable link is unreadable for other users' processes; the
        // command line is readable for all.
        char target[4096];
        const QByteArray exePath = QFile::encodeName(folder + u"/exe"_s);
        const ssize_t length = ::readlink(exePath.constData(), target, sizeof target);
        // readlink() adds no terminating null, so the length decides where the path ends. A failed
        // call gives -1 and falls through to the command line.
        if (length > 0 && namesAnki(QByteArray(target, int(length))))
            return true;

        QFile cmdline(folder + u"/cmdline"_s);
        // The process may have ended since the folder was listed; it is then passed over.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // Arguments are separated by null bytes. An empty command line gives one empty piece,
        // which matches nothing.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        // The second argument covers a script run by an interpreter: "python3", "/usr/bin/anki"
        // matches at index 1. Later arguments are left out, so a program that merely gets a file
        // called anki as its third does not count.
        for (qsizetype i = 0; i < std::min<qsizetype>(2, arguments.size()); ++i) {
            if (namesAnki(arguments.at(i)))
                return true;
        }
    }
    return false;
}

} // namespace cardora
