#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace cardora {

// The size rules of the overlay panel: its first size, its limits and the
// minimum height that follows the rows the editor shows.
class OverlayFrameRules {
public:
    // What the editor shows, as it reports it to the panel.
    struct HeightReport {
        QString cardType;
        bool generating = false;
        bool aiError = false;
        bool ankiNotConnected = false;
        bool statusMessage = false;
        bool signInWarning = false;
        bool translation = false;
        bool grammar = false;
        bool grammarSecond = false;
        bool characterLimitWarning = false;

        friend bool operator==(const HeightReport&, const HeightReport&) = default;
    };

    static constexpr int minimumWidth = 360;
    static constexpr int baseMinimumHeight = 330;
    static constexpr QSize maximumSize{550, 700};
    static constexpr QSize defaultSize{500, 520};

    // The saved size, unless absent or 0 × 0.
    static QSize initialSize(const std::optional<QSizeF>& saved);
    // Each side within [minimum, 550 × 700].
    static QSize clamp(const QSize& proposed, const QSize& minimum);
    // The sum of the rows shown, at most 700.
    static int minimumHeight(const HeightReport& report);
    // The new frame height when the minimum moves from previousMinimum to
    // minimum: the user's extra height survives, up to 700.
    static int adjustedHeight(int currentHeight, int minimum, int previousMinimum);
};

} // namespace cardora
