#pragma once

#include <QWidget>

namespace cardora {

// The onboarding's first page: the app's icon, a greeting, what Cardora does
// and three of its features. No state, no controls.
class WelcomeStep : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Welcome to Cardora");

    explicit WelcomeStep(QWidget* parent = nullptr);
};

} // namespace cardora
