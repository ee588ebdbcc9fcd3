#pragma once

#include <QWidget>

class QLabel;

namespace cardora {

class ChromelessButton;
class SettingsViewModel;
class SymbolLabel;

// The account pane shown while signed in: the account's e-mail address, the
// saved-message toast and the sign-out button.
class AccountProfilePane : public QWidget {
    Q_OBJECT
public:
    explicit AccountProfilePane(SettingsViewModel& model, QWidget* parent = nullptr);

private:
    void showMessage(const QString& message);

    QLabel* m_email;
    QWidget* m_toast;
    SymbolLabel* m_toastSymbol;
    QLabel* m_toastText;
};

} // namespace cardora
