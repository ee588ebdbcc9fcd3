#pragma once

#include "settings/SettingsCopy.h"

#include <QWidget>

namespace cardora {

// The Card Types guide: every card type, grouped by what it needs.
class CardTypesPage : public QWidget {
    Q_OBJECT
public:
    explicit CardTypesPage(const QList<SettingsCardTypeGroup>& groups, QWidget* parent = nullptr);

protected:
    // Keeps each note's bar beside its note, 12 left of the card's content edge.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace cardora
