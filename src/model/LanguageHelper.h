#pragma once

#include "model/Language.h"

#include <QList>
#include <QString>

#include <optional>

namespace cardora {

// The fixed table of study languages and its look-up.
class LanguageHelper {
public:
    // All rows, in the order the deck editor's menu shows them.
    static const QList<Language>& supportedLanguages();
    // The row whose code equals the lower-cased text exactly: "EN" finds
    // English, "en-US" finds nothing.
    static std::optional<Language> language(const QString& code);
};

} // namespace cardora
