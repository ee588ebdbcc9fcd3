#pragma once

#include "settings/SettingsCategory.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QWindow;

namespace cardora {

class PasswordResetSheet;
class SettingsViewModel;

// The settings window's root view: the page of the selected category and,
// while the model asks for it, the password-reset sheet. Everything that
// must survive switching pages lives in the view model; the view keeps only
// its widgets. The model must outlive the view.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static inline const QString windowTitle = QStringLiteral("Cardora - Settings");

    explicit SettingsView(SettingsViewModel& model, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsViewModel& viewModel() const { return *m_model; }
    QWidget* currentPage() const { return m_page; }
    PasswordResetSheet* passwordResetSheet() const;

    // Reloads the account profile when the settings window becomes the key window.
    void refreshAccountOnKeyWindow(QWindow* window);

private:
    void showPage(SettingsCategory category);
    void presentResetSheet(bool showing);

    SettingsViewModel* m_model;
    QWidget* m_detail = nullptr;
    QPointer<QWidget> m_page;
    std::optional<SettingsCategory> m_pageCategory;
    QPointer<PasswordResetSheet> m_resetSheet;
};

} // namespace cardora
