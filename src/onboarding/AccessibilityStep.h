#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace cardora {

class Accessibility;
class InstructionSteps;
class OnboardingViewModel;
class PrimaryButton;
class SymbolLabel;

// The onboarding page about the permission to read selections and send
// keys. Cardora has it in an X11 session; elsewhere the page says so and
// watches, once a second, for it to arrive. Only one such watch runs per
// onboarding, and it ends with the permission or when the page goes.
class AccessibilityStep : public QWidget {
    Q_OBJECT
public:
    using OpenSettings = std::function<void()>;
    static constexpr int pollIntervalMs = 1000;

    // openSettings opens the desktop's accessibility settings (by default
    // openDesktopAccessibilitySettings).
    AccessibilityStep(OnboardingViewModel& viewModel, Accessibility& accessibility, OpenSettings openSettings = {},
                      QWidget* parent = nullptr);
    ~AccessibilityStep() override;

    // Runs each time the page comes on screen.
    void checkPermission();
    void startMonitoring();
    // One firing of the poll.
    void pollOnce();
    void openSystemSettings();

    bool isMonitoring() const;
    // Polls running for any onboarding page (at most one per onboarding).
    static int runningPolls();

    // The program that shows the accessibility settings of the desktop named
    // in XDG_CURRENT_DESKTOP ("ubuntu:GNOME"), when one is known and installed.
    static std::optional<QStringList> accessibilitySettingsCommand(
        const QString& currentDesktop, const std::function<bool(const QString& program)>& isInstalled);
    // Starts it, detached; does nothing on other desktops.
    static void openDesktopAccessibilitySettings();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stopMonitoring();
    void showGranted(bool granted);

    QPointer<OnboardingViewModel> m_viewModel;
    Accessibility& m_accessibility;
    OpenSettings m_openSettings;
    QTimer* m_poll = nullptr;
    bool m_isMonitoring = false;
    bool m_hasShownState = false;

    SymbolLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_explanation;
    InstructionSteps* m_instructions;
    PrimaryButton* m_openButton;
    QWidget* m_readyRow;
};

} // namespace cardora
