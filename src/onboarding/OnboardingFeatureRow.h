#pragma once

#include <QWidget>

namespace cardora {

// One feature of the welcome page: a symbol, a heading and a sentence.
class OnboardingFeatureRow : public QWidget {
    Q_OBJECT
public:
    OnboardingFeatureRow(const QString& icon, const QString& title, const QString& description,
                         QWidget* parent = nullptr);
};

} // namespace cardora
