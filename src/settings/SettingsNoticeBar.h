#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace cardora {

class SettingsViewModel;

// The settings window's notice: a band at the top of the window, above
// every page and layer, while the model has one (a change that is not saved
// this run, and why). It stays until the user closes it.
class SettingsNoticeBar : public QWidget {
    Q_OBJECT
public:
    explicit SettingsNoticeBar(SettingsViewModel& model, QWidget* parent = nullptr);

    // Where it stands in a window of the given size: clear of the close
    // button in the top trailing corner.
    QRect placement(const QSize& window) const;
    QLabel* text() const { return m_text; }
    QAbstractButton* dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
    QAbstractButton* m_dismiss;
};

} // namespace cardora
