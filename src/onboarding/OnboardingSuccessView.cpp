#include "onboarding/OnboardingSuccessView.h"

#include "controls/Layout.h"
#include "controls/Symbols.h"

namespace cardora {

OnboardingSuccessView::OnboardingSuccessView(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboardingSuccessView"));
    auto* stack = layout::column(this, 16, QMargins(0, 60, 0, 60));
    auto* symbol = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 70, Theme::green());
    symbol->setObjectName(QStringLiteral("successSymbol"));
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel* titleLabel = layout::text(title, Theme::font(TextStyle::title, QFont::Bold), Theme::label());
    titleLabel->setObjectName(QStringLiteral("successTitle"));
    stack->addWidget(titleLabel, 0, Qt::AlignHCenter);
    QLabel* messageLabel =
        layout::wrappingText(message, Theme::font(TextStyle::body), Theme::secondaryLabel(), nullptr, Qt::AlignHCenter);
    messageLabel->setObjectName(QStringLiteral("successMessage"));
    messageLabel->setMaximumWidth(420);
    stack->addWidget(messageLabel, 0, Qt::AlignHCenter);
}

} // namespace cardora
