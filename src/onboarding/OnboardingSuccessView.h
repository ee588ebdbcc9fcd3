#pragma once

#include <QWidget>

namespace cardora {

// The panel an onboarding page shows once its goal is reached: a green
// checkmark, a title and a message.
class OnboardingSuccessView : public QWidget {
    Q_OBJECT
public:
    OnboardingSuccessView(const QString& title, const QString& message, QWidget* parent = nullptr);
};

} // namespace cardora
