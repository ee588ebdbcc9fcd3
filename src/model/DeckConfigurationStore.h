#pragma once

#include "model/DeckConfiguration.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace cardora {

// All deck configurations: by Anki deck id, and by full deck name for those
// saved before their id was known (and everything read from the older file
// form, which had only names).
struct DeckConfigurationStore {
    QMap<qint64, DeckConfiguration> configurationsById;
    std::optional<QMap<QString, DeckConfiguration>> legacyByName;

    // Stores under the configuration's deckId, or by name when it has none.
    // A by-name entry of the same deck stays; moving it is the migration's job.
    void upsertConfiguration(const DeckConfiguration& configuration);

    // "configurationsById" is written as an array alternating id and
    // configuration, since JSON object keys cannot be integers.
    QJsonObject toJson() const;
    // Reads either form; any malformed part rejects the whole content.
    static std::optional<DeckConfigurationStore> fromJson(const QJsonObject& object, QString* error = nullptr);
    static std::optional<DeckConfigurationStore> fromJson(const QByteArray& bytes, QString* error = nullptr);

    friend bool operator==(const DeckConfigurationStore&, const DeckConfigurationStore&) = default;
};

} // namespace cardora
