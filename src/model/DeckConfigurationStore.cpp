/*
 * Keeps the deck configurations in two maps and converts them to and from JSON.
 * upsertConfiguration chooses the map by whether a deck id is known, and toJson writes both.
 * Reading picks the newer or older layout by the presence of "configurationsById", then passes
 * every entry through decodeConfiguration, so that a fault deep in one entry surfaces with the
 * place where it occurred.
 */
#include "model/DeckConfigurationStore.h"

#include "model/JsonDecoder.h"
#include "base/Json.h"

#include <QJsonArray>

namespace cardora {

namespace {
// Bridges two ways of reporting: DeckConfiguration::fromJson returns an empty optional, while the
// surrounding decoder expects an exception. It must therefore run inside JsonDecoder::decode, as
// both callers do.
DeckConfiguration decodeConfiguration(const QJsonValue& value, const QString& where)
{
    QString error;
    const auto configuration = DeckConfiguration::fromJson(JsonDecoder::object(value, where), &error);
    if (!configuration)
        JsonDecoder::fail(where + QStringLiteral(": ") + error);
    return *configuration;
}

QMap<QString, DeckConfiguration> decodeByName(const QJsonObject& object)
{
    QMap<QString, DeckConfiguration> byName;
    for (auto it = object.begin(); it != object.end(); ++it)
        byName.insert(it.key(), decodeConfiguration(it.value(), QStringLiteral("configuration of \"%1\"").arg(it.key())));
    return byName;
}
} // namespace

void DeckConfigurationStore::upsertConfiguration(const DeckConfiguration& configuration)
{
    if (configuration.deckId) {
        // Replaces an earlier configuration with the same id; the by-name branch below does
        // likewise for an equal deck name.
        configurationsById.insert(*configuration.deckId, configuration);
        return;
    }
    // The by-name map is created on first need, so a store without such entries writes no
    // "legacyByName" key.
    if (!legacyByName)
        legacyByName.emplace();
    legacyByName->insert(configuration.deckName, configuration);
}

QJsonObject DeckConfigurationStore::toJson() const
{
    QJsonArray byId;
    // Two decks with ids 12 and 34 give [12, {...}, 34, {...}], in ascending order of id because
    // QMap iterates by key.
    for (auto it = configurationsById.begin(); it != configurationsById.end(); ++it) {
        byId.append(QJsonValue(it.key()));
        byId.append(it.value().toJson());
    }
    QJsonObject object{{QStringLiteral("configurationsById"), byId}};
    if (legacyByName) {
        QJsonObject byName;
        for (auto it = legacyByName->begin(); it != legacyByName->end(); ++it)
            byName.insert(it.key(), it.value().toJson());
        object.insert(QStringLiteral("legacyByName"), byName);
    }
    return object;
}

std::optional<DeckConfigurationStore> DeckConfigurationStore::fromJson(const QJsonObject& object, QString* error)
{
    return JsonDecoder::decode<DeckConfigurationStore>(
        [&] {
            const JsonDecoder in(object);
            DeckConfigurationStore store;
            // A null value counts as absent here, so such content is read as the older form.
            if (in.has(QStringLiteral("configurationsById"))) {
                const QJsonArray pairs = in.requiredArray(QStringLiteral("configurationsById"));
                // Checked before the loop, which relies on each id at i having its configuration
                // at i + 1.
                if (pairs.size() % 2 != 0)
                    JsonDecoder::fail(QStringLiteral("\"configurationsById\" has an odd number of elements"));
                for (qsizetype i = 0; i < pairs.size(); i += 2) {
                    const qint64 id = JsonDecoder::int64(pairs[i], QStringLiteral("deck id at %1").arg(i));
                    // The id in the array becomes the map key; it is not compared with the deckId
                    // inside the configuration. If an id occurs twice, the later pair wins.
                    store.configurationsById.insert(id, decodeConfiguration(pairs[i + 1], QStringLiteral("configuration of deck %1").arg(id)));
                }
                if (const auto byName = in.optionalObject(QStringLiteral("legacyByName")))
                    store.legacyByName = decodeByName(*byName);
            } else {
                // The older form: configurations keyed by deck name only.
                store.legacyByName = decodeByName(in.optionalObject(QStringLiteral("configurations")).value_or(QJsonObject()));
            }
            return store;
        },
        error);
}

std::optional<DeckConfigurationStore> DeckConfigurationStore::fromJson(const QByteArray& bytes, QString* error)
{
    // Bytes that do not parse as a JSON object end here, with parseObject having been given the
    // error to fill.
    const auto object = json::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

} // namespace cardora
