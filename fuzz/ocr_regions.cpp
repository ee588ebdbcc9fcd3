// The region maths of text recognition over whatever boxes a recognizer
// reports. One box per input line: "x y width height text", in whole pixels
// as the recognizer gives them (any 32-bit values, negative and empty too).
#include "FuzzSupport.h"

#include "capture/VisionOCRService.h"
#include "capture/VisionOCRServiceError.h"
#include "platform/TextRecognizer.h"

#include <QBuffer>
#include <QImage>

using namespace cardora;

namespace {
class ScriptedRecognizer final : public TextRecognizer {
public:
    QList<RecognizedText> results;
    QList<RecognizedText> recognize(const QImage&) override { return results; }
};

QByteArray smallPng()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray png = smallPng();
    ScriptedRecognizer recognizer;
    for (const QString& line : fuzz::text(data, size).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() < 4)
            continue;
        RecognizedText found;
        found.box = QRectF(fields[0].toInt(), fields[1].toInt(), fields[2].toInt(), fields[3].toInt());
        found.text = fields.mid(4).join(QLatin1Char(' '));
        recognizer.results.append(found);
    }

    VisionOCRService service(recognizer);
    try {
        const TextDetectionResult result = service.detectTextRegionsNow(png);
        for (const auto& [first, second] : result.groupingCandidates) {
            if (first < 0 || second <= first || second >= result.regions.size())
                std::abort();
        }
    } catch (const VisionOCRServiceError&) {
    }
    QList<TextRegion> regions;
    for (const RecognizedText& found : recognizer.results)
        regions.append(VisionOCRService::regionFor(found.text, found.box));
    VisionOCRService::groupingCandidates(regions);
    return 0;
}
