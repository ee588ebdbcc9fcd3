#pragma once

#include <QWidget>

class QLabel;

namespace cardora {

class SettingsViewModel;
class SymbolLabel;

// The short notice of the settings window ("Configuration saved for …",
// "AnkiConnect code copied", the sign-out result): a capsule near the bottom
// of the window, above every page and layer, while the model shows it. A
// message with "Error" in it gets a red cross instead of the green tick.
class SavedMessageToast : public QWidget {
    Q_OBJECT
public:
    explicit SavedMessageToast(SettingsViewModel& model, QWidget* parent = nullptr);

    // Where it stands in a window of the given size.
    QRect placement(const QSize& window) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMessage(const QString& message, bool isError);

    SymbolLabel* m_symbol;
    QLabel* m_text;
};

} // namespace cardora
