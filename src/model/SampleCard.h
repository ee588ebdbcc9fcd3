#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace cardora {

// One example card of a deck, typed by the user or taken from an Anki note.
struct SampleCard {
    QUuid id = QUuid::createUuid();
    QString question;
    QString answer;
    std::optional<qint64> noteId;   // the Anki note it came from

    QJsonObject toJson() const;
    // Nothing when a required key is missing or a value has the wrong type.
    static std::optional<SampleCard> fromJson(const QJsonObject& object, QString* error = nullptr);

    friend bool operator==(const SampleCard&, const SampleCard&) = default;
};

} // namespace cardora
