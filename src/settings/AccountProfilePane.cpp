/*
 * Lays out the account header at the top and the sign-out button at the bottom of the pane. The
 * address follows the model through a binding, and a click goes straight to the model's sign-out
 * action; the pane keeps no account state itself.
 */
#include "settings/AccountProfilePane.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "controls/ViewBinding.h"
#include "settings/SettingsViewModel.h"

namespace cardora {

AccountProfilePane::AccountProfilePane(SettingsViewModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("accountProfilePane"));
    auto* pane = layout::column(this, 0);

    auto* header = layout::column(nullptr, 8, QMargins(0, 20, 0, 0));
    header->addWidget(new SymbolLabel(QStringLiteral("person.crop.circle.fill"), 48, Theme::label()), 0,
                      Qt::AlignHCenter);
    header->addWidget(layout::text(QStringLiteral("Account"), Theme::font(TextStyle::title2, QFont::DemiBold),
                                   Theme::label()),
                      0, Qt::AlignHCenter);
    // Starts empty; the binding at the end of the constructor supplies the address.
    m_email = layout::text({}, Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
    m_email->setObjectName(QStringLiteral("profileEmail"));
    header->addWidget(m_email, 0, Qt::AlignHCenter);
    pane->addLayout(header);

    // Absorbs the free height, which pushes the sign-out row to the bottom edge.
    pane->addStretch(1);

    auto* signOut = new ChromelessButton(QStringLiteral("Sign Out"));
    signOut->setObjectName(QStringLiteral("signOutButton"));
    signOut->setFont(Theme::font(TextStyle::headline));
    signOut->setForeground(Theme::red());
    signOut->setFillsWidth(true);
    signOut->setPadding(QMargins(0, 12, 0, 12));
    // Fill and outline are the text's red at 10% and 30% opacity, so a change of colour has to be
    // made in all three calls.
    signOut->setFill(Theme::withOpacity(Theme::red(), 0.1));
    signOut->setStroke(Theme::withOpacity(Theme::red(), 0.3), 1);
    signOut->setRadius(12);
    connect(signOut, &QAbstractButton::clicked, &model, &SettingsViewModel::signOutButtonAction);
    auto* signOutRow = layout::column(nullptr, 0, QMargins(30, 24, 30, 20));
    signOutRow->addWidget(signOut);
    pane->addLayout(signOutRow);

    using Model = SettingsViewModel;
    // An empty address hides the label, not just its text, so the header's layout also drops its
    // row and the spacing of 8.
    binding::bind(&model, &Model::profileEmail, &Model::profileEmailChanged, m_email, [line = m_email](const QString& email) {
        line->setText(email);
        line->setVisible(!email.isEmpty());
    });
}

} // namespace cardora
