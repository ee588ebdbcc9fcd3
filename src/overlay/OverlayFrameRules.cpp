/*
 * Pure size arithmetic for a frame, in whole pixels and with no state, so each result depends only
 * on its arguments and the shared limits. minimumHeight turns the reported rows into a minimum,
 * which adjustedHeight and clamp can take as their lower bound.
 */
#include "overlay/OverlayFrameRules.h"

#include <algorithm>

namespace cardora {

QSize OverlayFrameRules::initialSize(const std::optional<QSizeF>& saved)
{
    if (!saved)
        return defaultSize;
    return QSize(qRound(saved->width()), qRound(saved->height()));
}

QSize OverlayFrameRules::clamp(const QSize& proposed, const QSize& minimum)
{
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // requires; an oversized minimum wins.
    return QSize(std::clamp(proposed.width(), minimum.width(), std::max(minimum.width(), maximumSize.width())),
                 std::clamp(proposed.height(), minimum.height(), std::max(minimum.height(), maximumSize.height())));
}

int OverlayFrameRules::minimumHeight(const HeightReport& r)
{
    int sum = r.cardType == QStringLiteral("Cloze") ? 380 : 330;
    sum += r.generating ? 50 : 0;
    sum += r.aiError ? 50 : 0;
    sum += r.ankiNotConnected ? 80 : 0;
    sum += r.statusMessage ? 40 : 0;
    sum += r.signInWarning ? 60 : 0;
    sum += r.translation ? 60 : 0;
    sum += r.grammar ? 60 : 0;
    sum += r.grammarSecond ? 120 : 0;
    sum += r.characterLimitWarning ? 50 : 0;
    return std::min(maximumSize.height(), sum);
}

int OverlayFrameRules::adjustedHeight(int currentHeight, int minimum, int previousMinimum)
{
    const int delta = minimum - previousMinimum;
    // With height 400 and a minimum going from 330 to 410, the result is 480.
    return std::max(minimum, std::min(maximumSize.height(), currentHeight + delta));
}

} // namespace cardora
