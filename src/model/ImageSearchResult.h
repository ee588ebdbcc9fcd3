#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace cardora {

// One hit of a web image search.
struct ImageSearchResult {
    QUuid id = QUuid::createUuid();
    QUrl thumbnailURL;
    QUrl fullImageURL;
    QString title;
    std::optional<QString> contextLink;
    std::optional<qint64> width;
    std::optional<qint64> height;

    friend bool operator==(const ImageSearchResult&, const ImageSearchResult&) = default;
};

} // namespace cardora
