#pragma once

#include "anki/AnkiConnectService.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoroTask>

class QLabel;
class QVBoxLayout;

namespace cardora {

class ChromelessButton;
class OnboardingViewModel;
class Pasteboard;
class UserDefaults;

// The onboarding page that sets up AnkiConnect: how to install the add-on,
// its code to copy, and a connection test. Its outcome is the view model's
// ankiConnected; the page never moves the onboarding on.
class AnkiConnectStep : public QWidget {
    Q_OBJECT
public:
    static inline const QString ankiConnectCode = QStringLiteral("2055492159");
    static constexpr int copiedFeedbackMs = 2000;
    // Runs block after ms, unless the page is gone by then. Tests replace
    // it to run the blocks themselves.
    using Scheduler = std::function<void(int ms, QObject* context, std::function<void()> block)>;

    // anki is copied for each test; the view model's own check runs on show.
    AnkiConnectStep(OnboardingViewModel& viewModel, const AnkiConnectService& anki, Pasteboard& pasteboard,
                    UserDefaults& defaults, QWidget* parent = nullptr);

    void copyCode();
    void testConnection();
    // The answer of a test: 0 connected, 1 Anki not running, 2 AnkiConnect
    // not installed.
    void handleConnectionStatus(int status);

    bool showCopiedFeedback() const { return m_showCopiedFeedback; }
    bool isTestingConnection() const { return m_isTestingConnection; }
    std::optional<QString> connectionError() const { return m_connectionError; }
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> runConnectionTest(QPointer<AnkiConnectStep> page, QPointer<OnboardingViewModel> viewModel,
                                               AnkiConnectService anki, UserDefaults* defaults);
    void setShowCopiedFeedback(bool show);
    void setTesting(bool testing);
    void setConnectionError(const std::optional<QString>& error);
    void showConnected(bool connected);
    QWidget* buildInstructions();

    QPointer<OnboardingViewModel> m_viewModel;
    AnkiConnectService m_anki;
    Pasteboard& m_pasteboard;
    UserDefaults& m_defaults;
    Scheduler m_scheduler;

    bool m_showCopiedFeedback = false;
    bool m_isTestingConnection = false;
    std::optional<QString> m_connectionError;

    QWidget* m_success;
    QWidget* m_instructions;
    ChromelessButton* m_copyButton = nullptr;
    ChromelessButton* m_testButton = nullptr;
    QLabel* m_errorLabel = nullptr;
};

} // namespace cardora
