#pragma once

#include <QMargins>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace cardora {

class RoundedBox;

// The look the settings pages share: the page column, the page header and
// the outlined card.
namespace settingsparts {

// A column for a page: children 24 apart, 32 free below.
QVBoxLayout* pageColumn(QWidget* page);
// Title (large title, bold) above the subtitle (body, secondary), 8 apart,
// inside the given insets (32 left, right and top on the pages).
QWidget* pageHeader(const QString& title, const QString& subtitle, const QMargins& insets = QMargins(32, 32, 32, 0));
// A card on the text background with corners of the radius, outlined 1 wide
// in grey at the opacity; its layout is a column with the padding.
RoundedBox* card(int padding, int radius, double outlineOpacity, int spacing, QVBoxLayout** column);
// Wraps the content in the settings pages' scroll view (no indicators).
QWidget* scrolled(QWidget* content, const QString& objectName);

} // namespace settingsparts
} // namespace cardora
