#include "settings/AccountPage.h"

#include "account/SupabaseService.h"
#include "controls/Layout.h"
#include "settings/AccountProfilePane.h"
#include "settings/AccountSignInPane.h"
#include "settings/SettingsView.h"


namespace cardora {

AccountPage::AccountPage(SettingsView* settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("accountPage"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 24, QMargins(0, 0, 0, 32));
    auto* heading = new QWidget;
    auto* headingColumn = layout::column(heading, 8, QMargins(32, 32, 32, 0));
    headingColumn->addWidget(
        layout::text(QStringLiteral("Account"), Theme::font(TextStyle::largeTitle, QFont::Bold), Theme::label()));
    headingColumn->addWidget(
        layout::text(QStringLiteral("Manage authentication"), Theme::font(TextStyle::body), Theme::secondaryLabel()));
    column->addWidget(heading);

    m_signInPane = new AccountSignInPane(settings);
    m_profilePane = new AccountProfilePane(settings);
    for (QWidget* pane : {static_cast<QWidget*>(m_signInPane), static_cast<QWidget*>(m_profilePane)}) {
        auto* holder = new QWidget;
        layout::column(holder, 0, QMargins(32, 0, 32, 0))->addWidget(pane);
        column->addWidget(holder, 1);
    }
    auto* scroll = layout::verticalScroll(content, false);
    scroll->setObjectName(QStringLiteral("accountScroll"));
    layout::column(this, 0)->addWidget(scroll);

    connect(settings, &SettingsView::stateChanged, this, &AccountPage::refresh);
    refresh();
}

void AccountPage::refresh()
{
    SupabaseService* service = m_settings->supabaseService();
    const bool signedIn = service && service->isAuthenticated();
    m_profilePane->parentWidget()->setVisible(signedIn);
    m_signInPane->parentWidget()->setVisible(!signedIn);
}

} // namespace cardora
