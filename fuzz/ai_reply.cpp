// What comes back from the AI edge function: the reply body (accepted or
// refused, with any status) and the model's text read as each card kind.
#include "FuzzSupport.h"

#include "ai/AIService.h"
#include "ai/ErrorResponse.h"
#include "ai/GroupingAnswer.h"
#include "ai/OpenRouterResponse.h"
#include "base/Errors.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    try {
        const OpenRouterResponse response = OpenRouterResponse::fromJson(body);
        for (const OpenRouterChoice& choice : response.choices) {
            AIService::parseFlashcardResponse(choice.message.content);
            AIService::parseLangCardResponse(choice.message.content);
            GroupingAnswer::isYes(choice.message.content);
        }
    } catch (const PlatformError&) {
    }
    ErrorResponse::fromJson(body);
    for (int status : {400, 401, 403, 429, 500, 503, 0, -1})
        AIService::errorForStatus(status, body);

    const QString text = QString::fromUtf8(body);
    AIService::parseFlashcardResponse(text);
    AIService::parseLangCardResponse(text);
    GroupingAnswer::isYes(text);
    return 0;
}
