#pragma once

#include <QWidget>

namespace cardora {

class SettingsViewModel;

// The Connect to Anki page: six steps to install the AnkiConnect add-on,
// its code with a Copy button, and help links. It asks Anki nothing.
class AnkiConnectPage : public QWidget {
    Q_OBJECT
public:
    explicit AnkiConnectPage(SettingsViewModel& model, QWidget* parent = nullptr);
};

} // namespace cardora
