#pragma once

#include <QWidget>

namespace cardora {

class AccountProfilePane;
class AccountSignInPane;
class SettingsViewModel;

// The account category of the settings window: the page heading, then the
// signed-in pane or the sign-in form, by the account service's state.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(SettingsViewModel& model, QWidget* parent = nullptr);

private:
    AccountSignInPane* m_signInPane;
    AccountProfilePane* m_profilePane;
};

} // namespace cardora
