#pragma once

#include "settings/SettingsCategory.h"
#include "settings/SettingsEmbeddedViews.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QWindow;

namespace cardora {

class DeckConfigTourOverlay;
class PasswordResetSheet;
class SavedMessageToast;
class SettingsNoticeBar;
class SettingsHintsOverlay;
class SettingsModalLayer;
class SettingsSidebar;
class SettingsViewModel;

// The settings window's content. Bottom to top: the onboarding page or the
// sidebar beside the selected category's page; the deck configuration
// editor and the example-card picker as panels over it; the hint callouts;
// the tour overlay of the guided deck configuration; the saved-message toast.
// Everything that must survive switching pages lives in the view model; the
// view keeps only its widgets. The model must outlive the view.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static inline const QString windowTitle = QStringLiteral("Cardora - Settings");

    explicit SettingsView(SettingsViewModel& model, QWidget* parent = nullptr);
    // views: the editor, picker and onboarding pages the app supplies;
    // onClose: what the close button does (nothing when empty).
    SettingsView(SettingsViewModel& model, SettingsEmbeddedViews views, std::function<void()> onClose,
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsViewModel& viewModel() const { return *m_model; }
    QWidget* currentPage() const { return m_page; }
    PasswordResetSheet* passwordResetSheet() const;
    SettingsSidebar* sidebar() const { return m_sidebar; }
    QWidget* standardLayout() const { return m_standard; }
    QWidget* onboardingLayout() const { return m_onboarding; }
    QAbstractButton* closeButton() const { return m_closeButton; }
    SettingsModalLayer* deckEditorLayer() const;
    SettingsModalLayer* cardPickerLayer() const;
    SettingsHintsOverlay* hintsOverlay() const;
    DeckConfigTourOverlay* tourOverlay() const;
    SavedMessageToast* toast() const { return m_toast; }
    SettingsNoticeBar* noticeBar() const { return m_notice; }

    // Reloads the account profile when the settings window becomes the key window.
    void refreshAccountOnKeyWindow(QWindow* window);

    static constexpr QSize deckEditorSize{600, 500};
    static constexpr QSize cardPickerSize{700, 520};

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage(SettingsCategory category);
    void showLayout();
    void presentResetSheet(bool showing);
    void showDeckEditor();
    void showCardPicker();
    void handPickerTheKeptIds();
    void refreshEditorAfterPick();
    void showHints();
    void showTourOverlay();
    void restack();
    // The band where the notice is, and the pages below it.
    void placeNotice();
    QAbstractButton* makeCloseButton(QWidget* parent);

    SettingsViewModel* m_model;
    SettingsEmbeddedViews m_views;
    std::function<void()> m_onClose;
    QWidget* m_standard = nullptr;
    QWidget* m_onboarding = nullptr;
    QPointer<QWidget> m_onboardingPage;
    // The onboarding's own deck choice, kept here across its visits.
    std::optional<QString> m_onboardingSelectedDeckForConfig;
    std::optional<DeckConfiguration> m_onboardingDeckConfiguration;
    SettingsSidebar* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QAbstractButton* m_onboardingCloseButton = nullptr;
    QPointer<QWidget> m_page;
    std::optional<SettingsCategory> m_pageCategory;
    QPointer<PasswordResetSheet> m_resetSheet;
    QPointer<SettingsModalLayer> m_editorLayer;
    QString m_editorIdentity;
    QPointer<SettingsModalLayer> m_pickerLayer;
    QPointer<SettingsHintsOverlay> m_hints;
    QPointer<DeckConfigTourOverlay> m_tour;
    SavedMessageToast* m_toast = nullptr;
    SettingsNoticeBar* m_notice = nullptr;
};

} // namespace cardora
