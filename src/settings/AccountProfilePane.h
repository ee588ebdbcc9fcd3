#pragma once

#include <QWidget>

class QLabel;

namespace cardora {

class ChromelessButton;
class SettingsView;
class SymbolLabel;

// The account pane shown while signed in: the account's e-mail address, the
// saved-message toast and the sign-out button.
class AccountProfilePane : public QWidget {
    Q_OBJECT
public:
    explicit AccountProfilePane(SettingsView* settings, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsView* m_settings;
    QLabel* m_email;
    QWidget* m_toast;
    SymbolLabel* m_toastSymbol;
    QLabel* m_toastText;
};

} // namespace cardora
