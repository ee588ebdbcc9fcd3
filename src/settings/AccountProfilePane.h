#pragma once

#include <QWidget>

class QLabel;

namespace cardora {

class ChromelessButton;
class SettingsViewModel;
class SymbolLabel;

// The account pane shown while signed in: the account's e-mail address and
// the sign-out button. Its outcome shows in the window's toast.
class AccountProfilePane : public QWidget {
    Q_OBJECT
public:
    explicit AccountProfilePane(SettingsViewModel& model, QWidget* parent = nullptr);

private:
    QLabel* m_email;
};

} // namespace cardora
