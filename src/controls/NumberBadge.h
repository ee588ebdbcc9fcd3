#pragma once

#include "controls/Theme.h"

#include <QWidget>

namespace cardora {

// A step number in white, centred on a filled disc.
class NumberBadge : public QWidget {
    Q_OBJECT
public:
    NumberBadge(int number, int side, const QFont& font, const QColor& fill = Theme::blue(), QWidget* parent = nullptr);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_fill;
};

} // namespace cardora
