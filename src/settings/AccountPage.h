#pragma once

#include <QWidget>

namespace cardora {

class AccountProfilePane;
class AccountSignInPane;
class SettingsView;

// The account category of the settings window: the page heading, then the
// signed-in pane or the sign-in form, by the account service's state.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(SettingsView* settings, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsView* m_settings;
    AccountSignInPane* m_signInPane;
    AccountProfilePane* m_profilePane;
};

} // namespace cardora
