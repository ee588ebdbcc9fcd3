#include "OcclusionDeck.h"

#include "CardoraSandbox.h"

#include "language_cards/ImageOcclusionWorkflow.h"
#include "model/PreferencesManager.h"

#include <QJsonArray>
#include <QJsonObject>

namespace cardora::test {

const QStringList occlusionFields{"ID (hidden)", "Header",  "Image",   "Question Mask", "Footer",       "Remarks",
                                  "Sources",     "Extra 1", "Extra 2", "Answer Mask",   "Original Mask"};

void prepareOcclusionDeck(CardoraSandbox& sandbox, const QString& deck, bool hideAll)
{
    sandbox.anki.addDeck(deck);
    sandbox.anki.addModel(QString::fromLatin1(ImageOcclusionWorkflow::modelName), occlusionFields);
    PreferencesManager::AppPreferences preferences;
    preferences.lastUsedDeck = deck;
    preferences.cardType = QStringLiteral("Basic");
    preferences.aiGenerationEnabled = false;
    preferences.imageOcclusionHideAll = hideAll;
    sandbox.writePreferences(preferences.toJson());
    sandbox.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));
    sandbox.backend.setFunctionHandler([](const QString&, const StubRequest&) -> std::optional<StubResponse> {
        return StubResponse::json(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", "NO"}}}}}}});
    });
}

} // namespace cardora::test
