// What the backend function answers the pronunciation and text-to-speech
// requests: an accepted answer (a recording's address, Base64 audio) or a
// failure body shown as text.
#include "FuzzSupport.h"

#include "base/Errors.h"
#include "language_cards/EdgeFunctionCall.h"
#include "language_cards/PronunciationService.h"
#include "language_cards/SharedHttpSession.h"
#include "language_cards/TextToSpeechService.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    try {
        // Only a web address is ever fetched.
        if (!SharedHttpSession::isFetchable(PronunciationService::readForvoAnswer(body, QStringLiteral("de"))))
            std::abort();
    } catch (const std::exception&) {
    }
    try {
        TextToSpeechService::readSpeechAnswer(body);
    } catch (const std::exception&) {
    }
    EdgeFunctionCall::bodyText(body);
    EdgeFunctionCall::backendMessage(body);
    TextToSpeechService::decodeStrictBase64(QString::fromUtf8(body));
    return 0;
}
