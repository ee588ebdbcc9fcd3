#pragma once

#include <QString>

#include <optional>

namespace cardora {

// One supported study language.
struct Language {
    QString id;                              // same as code
    QString code;                            // lower-case ISO 639-1, "yue" for Cantonese
    QString name;                            // English name
    QString nativeName;
    std::optional<QString> preferredCountry; // accent for pronunciation audio

    friend bool operator==(const Language&, const Language&) = default;
};

} // namespace cardora
