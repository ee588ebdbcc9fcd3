/*
 * Builds a centred column of a green check mark, a title and a wrapping message. The layouts take
 * ownership of the labels for this widget, and the object names let them be found from outside.
 */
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
    // Centred by stretches, not by alignment: an aligned label gets its
    // one-line hint as its size and loses the lines it wraps onto.
    messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The label alone has a stretch factor, so it grows first, up to its maximum of 420; the empty
    // stretches share what is left. With 600 pixels to share, the label gets 420 and each side 90.
    auto* messageRow = layout::row(nullptr, 0);
    messageRow->addStretch(0);
    messageRow->addWidget(messageLabel, 1);
    messageRow->addStretch(0);
    stack->addLayout(messageRow);
}

} // namespace cardora
