/*
 * Answers stroke-data requests from documents a test registers by character, so the code under
 * test can fetch them over HTTP from a stub server whose log then tells which characters it asked
 * for.
 */
#pragma once

#include "StubHttpServer.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

namespace cardora::test {

inline const QString characterDataPath = QStringLiteral("/npm/hanzi-writer-data@latest/");

inline QJsonArray strokes(const QStringList& paths)
{
    return QJsonArray::fromStringList(paths);
}

// Serves the stroke documents a test writes, by character; any other
// character is answered 404.
struct CharacterServer {
    StubHttpServer server;
    QHash<QString, StubResponse> documents;

    CharacterServer()
    {
        server.setHandler([this](const StubRequest& request) -> std::optional<StubResponse> {
            if (!request.path.startsWith(characterDataPath) || !request.path.endsWith(".json"))
                return std::nullopt;
            // After the prefix is cut, the 5 characters dropped are ".json", so "X.json" becomes
            // the key "X".
            const QString character = request.path.mid(characterDataPath.size()).chopped(5);
            return documents.value(character, StubResponse::text("Not Found", 404));
        });
    }
    void serve(const QString& character, const QJsonObject& document)
    {
        documents.insert(character, StubResponse::json(document));
    }
    QStringList requestedCharacters() const
    {
        QStringList out;
        // Cuts each path without the handler's checks, so it relies on requests of that form.
        for (const auto& request : server.requests())
            out << request.path.mid(characterDataPath.size()).chopped(5);
        return out;
    }
};

} // namespace cardora::test
