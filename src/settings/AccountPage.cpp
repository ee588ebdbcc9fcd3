/*
 * Puts a heading above two panes, one for each sign-in state, and builds both at once. The model's
 * isAuthenticated value then switches which of them is visible, so changing state rebuilds
 * nothing.
 */
#include "settings/AccountPage.h"

#include "controls/Layout.h"
#include "controls/ViewBinding.h"
#include "settings/AccountProfilePane.h"
#include "settings/AccountSignInPane.h"
#include "settings/SettingsViewModel.h"

namespace cardora {

AccountPage::AccountPage(SettingsViewModel& model, QWidget* parent) : QWidget(parent)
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

    m_signInPane = new AccountSignInPane(model);
    m_profilePane = new AccountProfilePane(model);
    // Each pane gets a holder that carries the side margins and the stretch. The callback below
    // finds the holder through parentWidget(), so another widget put between pane and holder would
    // break the switch.
    for (QWidget* pane : {static_cast<QWidget*>(m_signInPane), static_cast<QWidget*>(m_profilePane)}) {
        auto* holder = new QWidget;
        layout::column(holder, 0, QMargins(32, 0, 32, 0))->addWidget(pane);
        column->addWidget(holder, 1);
    }
    auto* scroll = layout::verticalScroll(content, false);
    scroll->setObjectName(QStringLiteral("accountScroll"));
    layout::column(this, 0)->addWidget(scroll);

    // Bound after the panes have their holders, since the callback dereferences the parent of
    // each.
    binding::bind(&model, &SettingsViewModel::isAuthenticated, &SettingsViewModel::isAuthenticatedChanged, this,
                  [this](bool signedIn) {
                      m_profilePane->parentWidget()->setVisible(signedIn);
                      m_signInPane->parentWidget()->setVisible(!signedIn);
                  });
}

} // namespace cardora
