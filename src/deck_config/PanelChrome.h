#pragma once

class QHBoxLayout;
class QString;

namespace cardora {
class ChromelessButton;
}

// The header shared by the panels over the settings window (the deck editor
// and the example-card picker).
namespace cardora::panelchrome {

// Adds the app icon (18 × 18, left out when the image is missing), the title
// in headline font and a flexible space to row; returns the close button
// ("xmark.circle.fill" at 20) that the caller adds where it belongs.
ChromelessButton* addHeader(QHBoxLayout* row, const QString& title);

} // namespace cardora::panelchrome
