#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace cardora {

// The content of one vocabulary card while it is being assembled. The
// first five fields are fixed when it is made; audio and image arrive later.
struct LangCardData {
    LangCardData(QString originalWord, QString baseForm, QString ipa, QString translation, QString languageCode)
        : originalWord(std::move(originalWord)), baseForm(std::move(baseForm)), ipa(std::move(ipa)),
          translation(std::move(translation)), languageCode(std::move(languageCode))
    {
    }

    QString originalWord;
    QString baseForm;
    QString ipa;              // Pinyin for "zh" decks
    QString translation;
    QString languageCode;
    std::optional<QUrl> pronunciationURL;
    std::optional<QString> pronunciationLocalPath;   // file name in the media folder
    std::optional<QUrl> imageURL;
    std::optional<QString> imageLocalPath;           // file name in the media folder

    friend bool operator==(const LangCardData&, const LangCardData&) = default;
};

} // namespace cardora
