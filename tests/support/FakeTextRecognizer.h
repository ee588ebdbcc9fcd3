/*
 * Answers text recognition with prepared results. The image's size is noted first, so it is known
 * even when a set failure makes the call throw.
 */
#pragma once

#include "base/Errors.h"
#include "platform/TextRecognizer.h"

#include <optional>

namespace cardora::test {

class FakeTextRecognizer final : public TextRecognizer {
public:
    QList<RecognizedText> results;
    std::optional<QString> failure;
    QSize lastImageSize;

    QList<RecognizedText> recognize(const QImage& image) override
    {
        lastImageSize = image.size();
        if (failure)
            throw PlatformError(*failure);
        return results;
    }
};

} // namespace cardora::test
