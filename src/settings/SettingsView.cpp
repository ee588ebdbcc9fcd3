#include "settings/SettingsView.h"

#include "account/PasswordResetSheet.h"
#include "anki/QuizletImportView.h"
#include "base/DetachedTask.h"
#include "controls/Layout.h"
#include "controls/ViewBinding.h"
#include "settings/AccountPage.h"
#include "settings/SettingsViewModel.h"

#include <QGuiApplication>
#include <QWindow>

namespace cardora {

SettingsView::SettingsView(SettingsViewModel& model, QWidget* parent) : QWidget(parent), m_model(&model)
{
    setObjectName(QStringLiteral("settingsView"));
    auto* row = layout::row(this, 0);
    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detail->setAutoFillBackground(true);
    QPalette colours = m_detail->palette();
    colours.setColor(QPalette::Window, Theme::controlBackground());
    m_detail->setPalette(colours);
    layout::column(m_detail, 0);
    row->addWidget(m_detail, 1);

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SettingsView::refreshAccountOnKeyWindow);
    binding::bind(m_model, &SettingsViewModel::selectedCategory, &SettingsViewModel::selectedCategoryChanged, this,
                  [this](SettingsCategory category) { showPage(category); });
    binding::bind(m_model, &SettingsViewModel::showingResetPassword, &SettingsViewModel::showingResetPasswordChanged,
                  this, [this](bool showing) { presentResetSheet(showing); });
}

SettingsView::~SettingsView()
{
    if (m_resetSheet)
        delete m_resetSheet.data();
}

PasswordResetSheet* SettingsView::passwordResetSheet() const
{
    return m_resetSheet;
}

void SettingsView::showPage(SettingsCategory category)
{
    if (m_page && m_pageCategory == category)
        return;
    // Leaving a page discards it and its own state; what must survive lives in the model.
    if (m_page)
        delete m_page.data();
    m_pageCategory = category;
    switch (category) {
    case SettingsCategory::quizletImport: m_page = new QuizletImportView(m_model->ankiConnectService()); break;
    case SettingsCategory::account: m_page = new AccountPage(*m_model); break;
    }
    m_detail->layout()->addWidget(m_page);
}

void SettingsView::presentResetSheet(bool showing)
{
    if (showing && !m_resetSheet) {
        SupabaseService* service = m_model->supabaseService();
        if (!service)
            return; // nothing could be sent
        // The sheet's request may outlive it and the model: its result is
        // written only while the model exists.
        QPointer<SettingsViewModel> model(m_model);
        Binding<QString> email{[model] { return model ? model->resetEmail() : QString(); },
                               [model](const QString& value) {
                                   if (model)
                                       model->setResetEmail(value);
                               }};
        Binding<QString> message{[model] { return model ? model->resetMessage() : QString(); },
                                 [model](const QString& value) {
                                     if (model)
                                         model->setResetMessage(value);
                                 }};
        Binding<bool> presented{[model] { return model && model->showingResetPassword(); },
                                [model](const bool& value) {
                                    if (model)
                                        model->setShowingResetPassword(value);
                                }};
        // A plain window-modal dialog: on X11 the sheet flag would make it a
        // drawer, which window managers show as a utility window.
        auto* sheet = new PasswordResetSheet(email, message, presented, *service, this);
        m_resetSheet = sheet;
        binding::bind(m_model, &SettingsViewModel::resetEmail, &SettingsViewModel::resetEmailChanged, sheet,
                      [sheet](const QString&) { sheet->refresh(); });
        binding::bind(m_model, &SettingsViewModel::resetMessage, &SettingsViewModel::resetMessageChanged, sheet,
                      [sheet](const QString&) { sheet->refresh(); });
        sheet->open();
    } else if (!showing && m_resetSheet) {
        PasswordResetSheet* sheet = m_resetSheet;
        m_resetSheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}

void SettingsView::refreshAccountOnKeyWindow(QWindow* window)
{
    if (!window || window->title() != windowTitle)
        return;
    startDetached(m_model->refreshAccount(), QStringLiteral("Account refresh"));
}

} // namespace cardora
