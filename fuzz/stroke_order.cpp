// A character's stroke document from the CDN, and the SVG built from it: the
// outlines go into attributes, the medians decide where the badges sit.
#include "FuzzSupport.h"

#include "language_cards/StrokeOrderService.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    try {
        const CharacterStrokeData parsed = StrokeOrderService::parseCharacterDocument(body);
        for (const QString& stroke : parsed.strokes)
            StrokeOrderService::extractFirstPoint(stroke);
        const QString single = StrokeOrderService::buildSingleSVG(parsed);
        // Outside text never opens an element of its own.
        if (single.count(QLatin1String("<path")) != parsed.strokes.size())
            std::abort();
        StrokeOrderService::buildCombinedSVG({{QStringLiteral("一"), parsed}, {QStringLiteral("二"), parsed}});
    } catch (const std::exception&) {
    }

    const QString text = QString::fromUtf8(body);
    StrokeOrderService::extractCJKCharacters(text);
    StrokeOrderService::extractFirstPoint(text);
    return 0;
}
