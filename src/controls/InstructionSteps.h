#pragma once

#include "controls/RoundedBox.h"

#include <QStringList>

namespace cardora {

// Short instructions as numbered steps on a rounded panel: a badge with the
// step's number, then its text, wrapping as far as it needs.
class InstructionSteps : public RoundedBox {
    Q_OBJECT
public:
    explicit InstructionSteps(const QStringList& steps = {}, QWidget* parent = nullptr);

    QStringList steps() const { return m_steps; }

private:
    QStringList m_steps;
};

} // namespace cardora
