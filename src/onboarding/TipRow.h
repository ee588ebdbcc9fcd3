#pragma once

#include <QWidget>

namespace cardora {

// One tip of the completion page: a small symbol and a wrapping sentence.
class TipRow : public QWidget {
    Q_OBJECT
public:
    TipRow(const QString& icon, const QString& text, QWidget* parent = nullptr);
};

} // namespace cardora
