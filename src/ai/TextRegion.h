#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace cardora {

// One text label found in an image. The box is in image pixels with its
// origin at the image's bottom-left corner: (x, y) is the lower-left corner.
struct TextRegion {
    QString text;
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<double> angle;                            // degrees; 0 for horizontal text
    std::optional<QList<QMap<QString, double>>> vertices;   // corners, each with "x" and "y"

    friend bool operator==(const TextRegion&, const TextRegion&) = default;
};

} // namespace cardora
