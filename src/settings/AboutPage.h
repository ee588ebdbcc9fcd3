#pragma once

#include <QWidget>

namespace cardora {

class SettingsViewModel;

// The About page: icon, name and version, what Cardora does, credits and a
// button to the product web site.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(SettingsViewModel& model, QWidget* parent = nullptr);
};

} // namespace cardora
