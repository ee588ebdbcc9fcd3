#pragma once

#include <QWidget>

namespace cardora {

// The onboarding's last page: a congratulation and three tips. Finishing
// belongs to the footer.
class CompletionStep : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("You're All Set!");

    explicit CompletionStep(QWidget* parent = nullptr);
};

} // namespace cardora
