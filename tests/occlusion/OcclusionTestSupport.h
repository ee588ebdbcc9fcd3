#pragma once

#include "EncodedImages.h"

#include "ai/TextRegion.h"
#include "base/Errors.h"
#include "language_cards/ImageOcclusionMedia.h"
#include "language_cards/ImageOcclusionService.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPair>
#include <QStringList>

#include <functional>
#include <optional>

#include <QCoroTask>

namespace cardora::test {

inline TextRegion label(const QString& text, qint64 x, qint64 y, qint64 width, qint64 height,
                        std::optional<double> angle = 0.0)
{
    TextRegion region;
    region.text = text;
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    region.angle = angle;
    return region;
}

// Answers grouping questions from a script of yes/no (or a failure) and
// records what it was asked.
struct ScriptedGrouping {
    QList<std::optional<bool>> answers; // nothing: fail with the error below
    QList<QPair<QString, QString>> asked;
    std::function<void()> fail;

    ImageOcclusionService::GroupingValidator validator()
    {
        return [this](QString label1, QString label2) { return answer(label1, label2); };
    }

private:
    QCoro::Task<bool> answer(QString label1, QString label2)
    {
        asked.append({label1, label2});
        const std::optional<bool> next = answers.isEmpty() ? std::optional<bool>(false) : answers.takeFirst();
        if (!next)
            fail();
        co_return *next;
    }
};

// The media folder, with an optional failure of the image store.
class TestMedia final : public ImageOcclusionMedia {
public:
    using ImageOcclusionMedia::ImageOcclusionMedia;
    bool failImages = false;

    QCoro::Task<QString> cacheImage(QByteArray data, QString word, QString languageCode) override
    {
        if (failImages)
            throw PlatformError(QStringLiteral("No space left on device"));
        co_return co_await ImageOcclusionMedia::cacheImage(std::move(data), std::move(word), std::move(languageCode));
    }
};

} // namespace cardora::test
