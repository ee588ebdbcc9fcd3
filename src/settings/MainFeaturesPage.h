#pragma once

#include "settings/SettingsCopy.h"

#include <QWidget>

namespace cardora {

// The Main Features guide: a two-column grid of feature cards.
class MainFeaturesPage : public QWidget {
    Q_OBJECT
public:
    explicit MainFeaturesPage(const QList<SettingsFeatureCopy>& entries, QWidget* parent = nullptr);
};

} // namespace cardora
