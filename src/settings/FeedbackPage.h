#pragma once

#include <QWidget>

namespace cardora {

class SettingsViewModel;

// The Feedback page: one button that opens the feedback board in the browser.
class FeedbackPage : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackPage(SettingsViewModel& model, QWidget* parent = nullptr);
};

} // namespace cardora
