// The onboarding pages that use the app's services (the permission check,
// Anki, the account, the capture walkthrough) and their two controls, in
// their main states, each in a window the size of the onboarding pane.
#include "account/SupabaseService.h"
#include "anki/AnkiConnectService.h"
#include "controls/InstructionSteps.h"
#include "controls/KeyboardShortcutDisplay.h"
#include "controls/Layout.h"
#include "controls/SelectableNSTextView.h"
#include "onboarding/AccessibilityStep.h"
#include "onboarding/AccountStep.h"
#include "onboarding/AnkiConnectStep.h"
#include "onboarding/GuidedTextCaptureStep.h"
#include "onboarding/GuidedWalkthroughContainer.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/Accessibility.h"
#include "platform/Pasteboard.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace cardora;

namespace {

// The size used when a shot names none. The window's margins come off it, which leaves the page
// 836 - 64 = 772 by 640 - 56 = 584 pixels.
const QSize kPane(836, 640);

// Answers both trust questions from one public flag, without asking the system. The model and the
// permission pages share one instance, so flipping the flag changes what both of them see.
class PreviewAccessibility final : public Accessibility {
public:
    bool trusted = true;
    bool isTrusted() override { return trusted; }
    bool requestTrust() override { return trusted; }
    QCoro::Task<FocusedSelection> focusedSelection(RunningApplication) override { co_return FocusedSelection{}; }
};

// A clipboard held in memory, so that copying in a preview leaves the user's own clipboard alone.
// Just plain text is kept: richer contents are dropped on writing and read back empty.
class PreviewPasteboard final : public Pasteboard {
public:
    QCoro::Task<std::optional<QString>> string() override
    {
        std::optional<QString> text = m_text;
        co_return text;
    }
    void setString(const QString& text) override { m_text = text; }
    QCoro::Task<std::optional<PasteboardContents>> contents() override { co_return PasteboardContents{}; }
    void setContents(const PasteboardContents&) override {}
    // Stays 0 even after setString, so code that watches this count sees no change.
    qint64 changeCount() override { return 0; }

private:
    std::optional<QString> m_text;
};

// Reads find nothing and writes are dropped, so the account pages start with no stored secrets and
// leave none behind.
class EmptyStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString) override { co_return std::nullopt; }
    void write(const QString&, const QByteArray&) override {}
    void remove(const QString&) override {}
};

// Keeps the target folder and the count of failed pictures for one run. It is built as
// Shooter{folder}, so folder has to stay the first field.
struct Shooter {
    QString folder;
    int failures = 0;

    // Eight passes without waiting. A request to the silent server is therefore still open when
    // this returns, which the pictures of work in progress depend on.
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            QApplication::processEvents();
    }

    // The page in a window of the pane's size; setup runs once it is shown.
    void shoot(const QString& name, QWidget* page, const std::function<void()>& setup = {}, QSize size = kPane)
    {
        QWidget window;
        window.setAutoFillBackground(true);
        // Adding the page to the layout makes it a child of the local window, which deletes it at
        // the end of the shot. A page pointer is thus good for one shot, and callers build a new
        // page for the next.
        layout::column(&window, 0, QMargins(32, 32, 32, 24))->addWidget(page);
        window.resize(size);
        window.show();
        settle();
        // Setup is optional, and calling an empty std::function would throw.
        if (setup)
            setup();
        settle();
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!window.grab().save(file)) {
            QTextStream(stderr) << "could not write " << file << '\n';
            ++failures;
            return;
        }
        QTextStream(stdout) << file << '\n';
    }
};

// Finds a descendant of the page by its object name and type, at any depth. The result is null
// when either does not match, so the names used in fill must stay in step with those the page
// sets.
template <typename T>
T* child(QWidget* page, const char* name)
{
    return page->findChild<T*>(QLatin1String(name));
}

} // namespace

int onboardingStepScreens(const QString& folder)
{
    Shooter shooter{folder};
    QTemporaryDir data;
    UserDefaults defaults(data.filePath(QStringLiteral("defaults.ini")));
    OnboardingState state;
    PreviewAccessibility accessibility;
    OnboardingViewModel::Services services;
    // Only this service is filled in, and before the model is built from the set.
    services.accessibility = &accessibility;
    OnboardingViewModel viewModel(defaults, state, services);
    PreviewPasteboard pasteboard;
    // Accepts connections and never answers: requests stay under way. It
    // and the account service it serves are left to the end of the process,
    // so the requests never see them go.
    auto* silent = new QTcpServer;
    // Port 0 lets the system pick a free port, so the number can be read only after listening has
    // begun.
    silent->listen(QHostAddress::LocalHost, 0);
    const QUrl silentUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent->serverPort()));

    // The permission step.
    accessibility.trusted = false;
    shooter.shoot(QStringLiteral("onboarding-accessibility-needed"),
                  new AccessibilityStep(viewModel, accessibility, [] {}));
    // The flag is changed before the next page is built, so the page already finds the new answer
    // while it is being constructed.
    accessibility.trusted = true;
    shooter.shoot(QStringLiteral("onboarding-accessibility-granted"),
                  new AccessibilityStep(viewModel, accessibility, [] {}));

    // The Anki step.
    const AnkiConnectService anki(silentUrl);
    // Builds a new page per call, since a shot uses its page up.
    const auto ankiPage = [&] { return new AnkiConnectStep(viewModel, anki, pasteboard, defaults); };
    viewModel.setAnkiConnected(false);
    shooter.shoot(QStringLiteral("onboarding-anki-instructions"), ankiPage());
    AnkiConnectStep* page = ankiPage();
    // The test sends its request to the silent server, so the picture shows it still running. This
    // shot and the next two use a height of 900 instead of 640.
    shooter.shoot(QStringLiteral("onboarding-anki-copied-testing"), page, [page] {
        page->copyCode();
        page->testConnection();
    }, QSize(836, 900));
    page = ankiPage();
    // The status is handed straight to the page, so no request or running Anki is needed: 1 for
    // this picture, 2 for the next.
    shooter.shoot(QStringLiteral("onboarding-anki-not-running"), page, [page] { page->handleConnectionStatus(1); },
                  QSize(836, 900));
    page = ankiPage();
    shooter.shoot(QStringLiteral("onboarding-anki-not-installed"), page, [page] { page->handleConnectionStatus(2); },
                  QSize(836, 900));
    viewModel.setAnkiConnected(true);
    shooter.shoot(QStringLiteral("onboarding-anki-connected"), ankiPage());

    // The account step.
    SupabaseService& account = *new SupabaseService(silentUrl, QStringLiteral("preview"),
                                                    std::make_shared<EmptyStore>(), data.path(), nullptr);
    // Nothing normally listens on this local port, so a connection is refused at once. That gives
    // the error picture its failure, where the silent server would keep the page loading.
    SupabaseService refusing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("preview"),
                             std::make_shared<EmptyStore>(), data.path(), nullptr);
    viewModel.setAccountCreated(false);
    // Fills the form by object name. The sign-in shots pass an empty confirmation.
    const auto fill = [](QWidget* page, const QString& password, const QString& confirmation) {
        child<QLineEdit>(page, "emailField")->setText(QStringLiteral("ada@example.com"));
        child<QLineEdit>(page, "passwordField")->setText(password);
        child<QLineEdit>(page, "confirmPasswordField")->setText(confirmation);
    };
    shooter.shoot(QStringLiteral("onboarding-account-sign-up"), new AccountStep(viewModel, account));
    auto* accountPage = new AccountStep(viewModel, account);
    // The two entries are three letters long and differ in the last one, to bring out the form's
    // hints.
    shooter.shoot(QStringLiteral("onboarding-account-sign-up-hints"), accountPage,
                  [&] { fill(accountPage, QStringLiteral("abc"), QStringLiteral("abd")); });
    accountPage = new AccountStep(viewModel, account);
    shooter.shoot(QStringLiteral("onboarding-account-sign-in"), accountPage, [&] {
        // The page opens for signing up, so the mode is switched before the fields are filled.
        accountPage->toggleMode();
        fill(accountPage, QStringLiteral("secret-password"), {});
    });
    accountPage = new AccountStep(viewModel, account);
    shooter.shoot(QStringLiteral("onboarding-account-signing-in"), accountPage, [&] {
        accountPage->toggleMode();
        fill(accountPage, QStringLiteral("secret-password"), {});
        // The request goes to the silent server, so the page is still loading when it is grabbed.
        accountPage->beginSubmit();
    });
    accountPage = new AccountStep(viewModel, refusing);
    shooter.shoot(QStringLiteral("onboarding-account-error"), accountPage, [&] {
        accountPage->toggleMode();
        fill(accountPage, QStringLiteral("secret-password"), {});
        accountPage->beginSubmit();
        // This picture needs the finished request, so events are handled until loading ends. The
        // limit of 200 passes of about 20 ms keeps a stuck request from holding the run for more
        // than roughly 4 seconds.
        for (int i = 0; i < 200 && accountPage->isAuthLoading(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    });
    accountPage = new AccountStep(viewModel, account);
    // The flag is set once the page is on screen, so the page has to pick the change up from the
    // model.
    shooter.shoot(QStringLiteral("onboarding-account-ready"), accountPage,
                  [&] { viewModel.setAccountCreated(true); });

    // The walkthrough's two parts.
    viewModel.setCurrentWalkthroughPart(0);
    auto* walkthrough = new GuidedWalkthroughContainer(viewModel, {}, {}, state);
    shooter.shoot(QStringLiteral("onboarding-walkthrough-capture"), walkthrough, [walkthrough] {
        // Found by type alone. The walkthrough must be at part 0, set above, for the capture step
        // to be there.
        auto* capture = walkthrough->findChild<GuidedTextCaptureStep*>();
        SelectableNSTextView* text = capture->practiceText();
        text->setFocus();
        QTextCursor cursor = text->textCursor();
        // The first call puts both ends of the selection at 4. The second moves one end to 15 and
        // keeps the anchor, which selects the 11 characters from 4 to 14.
        cursor.setPosition(4);
        cursor.setPosition(15, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the selection shows only once it is handed back.
        text->setTextCursor(cursor);
    }, QSize(836, 760));
    viewModel.setCurrentWalkthroughPart(1);
    shooter.shoot(QStringLiteral("onboarding-walkthrough-deck-config"),
                  new GuidedWalkthroughContainer(viewModel, {}, {}, state));
    // Puts the shared model back to the first part after the second has been shot.
    viewModel.setCurrentWalkthroughPart(0);

    // The two controls on their own.
    shooter.shoot(QStringLiteral("control-instruction-steps"),
                  new InstructionSteps({QStringLiteral("Open the settings"), QStringLiteral("Find the app"),
                                        QStringLiteral("Switch it on, and if the switch is missing, add the app to "
                                                       "the list first with the plus button below it")}),
                  {}, QSize(480, 260));
    // Two rows of the same keys, the second with its extra argument set to true, stand side by
    // side for comparison. The stretch keeps them at the left at their own width.
    auto* keys = new QWidget;
    auto* row = layout::row(keys, 24);
    row->addWidget(new KeyboardShortcutDisplay({QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("A")}));
    row->addWidget(new KeyboardShortcutDisplay({QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("A")},
                                               true));
    row->addStretch(1);
    shooter.shoot(QStringLiteral("control-key-caps"), keys, {}, QSize(360, 100));
    return shooter.failures;
}
