#pragma once

#include "anki/AnkiConnectError.h"
#include "anki/AnkiConnectRequest.h"
#include "anki/AnkiConnectResponse.h"
#include "anki/AnyCodable.h"
#include "anki/NoteInfo.h"
#include "anki/QuizletCard.h"
#include "model/LangCardData.h"
#include "platform/HttpClient.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace cardora {

// The one client of the AnkiConnect add-on. It keeps nothing but its
// endpoint: each exchange is one HTTP POST (60 s time-out), never retried or
// cached. Instances are cheap; every operation copies what it needs before
// it first waits, so an instance may be destroyed while operations run.
class AnkiConnectService {
public:
    static constexpr int apiVersion = 6;

    // A client that sends no media: notes that cite media files fail with a
    // PlatformError before anything is sent.
    explicit AnkiConnectService(QUrl baseUrl, int version = apiVersion);
    // A client that uploads the media of vocabulary notes from mediaDirectory.
    AnkiConnectService(QUrl baseUrl, QString mediaDirectory, int version = apiVersion);
    // Both of the above, through the given HTTP client (the others use the
    // process's).
    AnkiConnectService(QUrl baseUrl, HttpClient& http, QString mediaDirectory = {}, int version = apiVersion);

    const QUrl& baseURL() const { return m_link.baseUrl; }
    // The HTTP client every request goes through; null once it is gone.
    HttpClient* httpClient() const { return m_link.http; }
    int version() const { return m_link.version; }

    // Where the process probe looks for processes ("/proc"); tests use a fake.
    void setProcessRoot(const QString& root) { m_link.processRoot = root; }
    // The folder media files of notes are read from; empty when none.
    const QString& mediaDirectory() const { return m_link.mediaDirectory; }
    // Transfer time-out in milliseconds (60000): no byte moved for this long.
    void setTransferTimeout(int ms) { m_link.timeoutMs = ms; }
    // The limit of one whole exchange, however steadily bytes move (two
    // minutes: far beyond a large media upload to Anki on this computer).
    static constexpr int exchangeTimeoutMs = 120000;
    void setExchangeTimeout(int ms) { m_link.exchangeTimeoutMs = ms; }

    // One request: the decoded "result". Throws AnkiConnectError,
    // AnkiDecodingError, or HttpError for transport failures.
    template <typename T>
    QCoro::Task<T> sendRequest(const QString& action, std::optional<AnkiParams> params = std::nullopt) const
    {
        return sendRequestVia<T>(m_link, action, std::move(params));
    }

    static AnkiConnectRequest makeRequest(const QString& action, int version,
                                          const std::optional<AnkiParams>& params);

    // Queries
    QCoro::Task<QList<qint64>> findNotes(const QString& query) const;
    QCoro::Task<QList<NoteInfo>> notesInfo(const QList<qint64>& ids) const;
    // At most limit ids of the deck's notes, newest first.
    QCoro::Task<QList<qint64>> recentNoteIds(const QString& deck, int limit) const;
    // Never fails: false when Anki cannot be asked.
    QCoro::Task<bool> isImageOcclusionAvailable() const;

    // Notes and media. Line feeds in the texts become "<br>"; the texts are
    // otherwise sent as given (callers bring their own markup).
    QCoro::Task<qint64> addBasicNote(const QString& front, const QString& back, const QString& deckName) const;
    QCoro::Task<qint64> addReversedNote(const QString& front, const QString& back, const QString& deckName) const;
    QCoro::Task<qint64> addClozeNote(const QString& text, const QString& backExtra, const QString& deckName) const;
    // A vocabulary note as added: its id and the names Anki stored its
    // audio and image under (which its fields cite).
    struct LangNote {
        qint64 id = 0;
        std::optional<QString> audioName;
        std::optional<QString> imageName;
    };
    // Uploads the card's audio, then its image, from the media folder, then adds the note.
    QCoro::Task<LangNote> addLangNote(const LangCardData& card, const QString& deckName) const;
    // Uploads the file asking for name, which must be one plain file name
    // (InvalidMediaFileName otherwise, before anything is read or sent).
    // Anki never replaces a file it holds: it keeps the name for the same
    // bytes and gives other bytes a name of its own. Returns the name it
    // stored the file under, the one a note must cite; an answer without
    // a plain file name is an invalid response.
    QCoro::Task<QString> storeMediaFile(const QString& filePath, const QString& name) const;
    // Adds one note per card to the deck it creates first; returns how many
    // were added. Only the deck creation can fail it.
    QCoro::Task<int> importQuizletCards(const QString& deckName, const QList<QuizletCard>& cards,
                                        const QString& cardType, bool reversed) const;
    QCoro::Task<void> createDeck(const QString& deckName) const;

    // The "note" object of "addNote": deckName, modelName, fields, options.
    static AnkiParams makeNoteParams(const QString& deckName, const QString& modelName,
                                     const QMap<QString, QString>& fields, const AnkiParams& options);
    // "allowDuplicate" false, "duplicateScope" "deck".
    static AnkiParams defaultNoteOptions();

    // 0 connected, 1 Anki not running, 2 Anki running without AnkiConnect.
    QCoro::Task<int> checkConnection() const;
    // Some process other than ours runs an executable named "anki", directly
    // or as the first or second command-line argument (python3 .../anki).
    bool isAnkiProcessRunning() const;

    // deck:"<name>" with \ " * _ escaped, so the search finds that deck only.
    static QString deckSearch(const QString& deckName);

private:
    struct Link {
        QUrl baseUrl;
        int version = apiVersion;
        QString processRoot = QStringLiteral("/proc");
        QString mediaDirectory; // empty: no media can be sent
        int timeoutMs = 60000;
        int exchangeTimeoutMs = AnkiConnectService::exchangeTimeoutMs;
        QPointer<HttpClient> http;
    };

    // Steps up to the HTTP status: the reply body of a 200 answer.
    static QCoro::Task<QByteArray> exchange(Link link, QString action, std::optional<AnkiParams> params);
    // The same for a request body already made.
    static QCoro::Task<QByteArray> post(Link link, QByteArray body);
    // The envelope of a request, as sent.
    static QByteArray requestBody(const QString& action, const std::optional<AnkiParams>& params);

    template <typename T>
    static QCoro::Task<T> sendRequestVia(Link link, QString action, std::optional<AnkiParams> params)
    {
        const QByteArray body = co_await exchange(link, action, std::move(params));
        co_return resultOf<T>(body);
    }

    // The "result" of a reply body; throws its "error".
    template <typename T>
    static T resultOf(const QByteArray& body)
    {
        AnkiConnectResponse<T> response = AnkiConnectResponse<T>::fromBody(body);
        if (response.error)
            throw AnkiConnectError::apiError(*response.error);
        if (!response.result)
            throw AnkiConnectError::invalidResponse();
        return std::move(*response.result);
    }

    static QCoro::Task<qint64> addTwoFieldNote(Link link, QString modelName, QString firstField, QString first,
                                               QString secondField, QString second, QString deckName);
    static QCoro::Task<QList<qint64>> recentNoteIdsVia(Link link, QString deck, int limit);
    static QCoro::Task<bool> imageOcclusionVia(Link link);
    static QCoro::Task<LangNote> addLangNoteVia(Link link, QString baseForm, QString ipa,
                                                std::optional<QString> audioName,
                                                std::optional<QString> imageName, QString deckName);
    static QCoro::Task<QString> storeMediaFileVia(Link link, QString filePath, QString name);
    static QCoro::Task<int> importQuizletVia(Link link, QString deckName, QList<QuizletCard> cards,
                                             QString cardType, bool reversed);
    static QCoro::Task<void> createDeckVia(Link link, QString deckName);
    static QCoro::Task<int> checkConnectionVia(Link link);
    static bool isAnkiProcessRunningAt(const QString& processRoot);

    Link m_link;
};

} // namespace cardora
