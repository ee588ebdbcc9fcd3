#pragma once

#include "model/PronunciationSource.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace cardora {

// One pronunciation recording found for a word.
struct PronunciationResult {
    QUrl audioURL;            // a downloaded MP3 on the local disk
    PronunciationSource source = PronunciationSource::forvo;
    QString languageCode;
    std::optional<QString> ipa;

    friend bool operator==(const PronunciationResult&, const PronunciationResult&) = default;
};

} // namespace cardora
