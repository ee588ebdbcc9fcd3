#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "onboarding/GuidedWalkthroughContainer.h"
#include "onboarding/OnboardingContentView.h"
#include "onboarding/OnboardingFooter.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingStepFactories.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/UseCaseCard.h"
#include "onboarding/SurveyChoiceCard.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace cardora;
using namespace cardora::test;

namespace {

const QString settingsTitle = QStringLiteral("Cardora - Settings");
// The settings view lays the onboarding page this far inside the window.
constexpr int pageInset = 8;

using desktop::visibleWindowsNamed;
using desktop::xdotool;

QSize windowSize(const QString& window)
{
    QSize size;
    for (const QString& line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                   .split(u'\n')) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

QString primarySelection()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary"),
                                          QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
    if (!xclip.waitForFinished(5000) || xclip.exitCode() != 0)
        return {};
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

void clickAt(const QString& window, QPoint point)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(point.x()),
                       QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Clicks until the click is seen: one that lands while the page is still
// being put in place is lost. Each click is given time to be seen before the
// next, so that a slow answer does not turn into two clicks.
bool clickUntil(const QString& window, QPoint point, const std::function<bool()>& seen)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (seen())
            return true;
        clickAt(window, point);
        if (QTest::qWaitFor(seen, 3000))
            return true;
    }
    return seen();
}

// Where a control of the onboarding page sits in the settings window: the
// same page, laid out here at the window's size for the same state.
QPoint controlCentre(QSize window, const std::function<void(OnboardingViewModel&)>& state,
                     const std::function<QWidget*(OnboardingContentView&)>& control)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    OnboardingState tour;
    OnboardingViewModel model(defaults, tour, {});
    state(model);
    OnboardingStepFactories factories;
    factories.accessibility = factories.ankiConnect = factories.account = [](OnboardingViewModel&) { return new QWidget; };
    factories.guidedWalkthrough = [&tour](OnboardingViewModel& m, Binding<std::optional<QString>> deck,
                                          Binding<std::optional<DeckConfiguration>> configuration) -> QWidget* {
        return new GuidedWalkthroughContainer(m, std::move(deck), std::move(configuration), tour);
    };
    OnboardingContentView page(model, factories, nullptr, {});
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(window - QSize(2 * pageInset, 2 * pageInset));
    page.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QWidget* widget = control(page);
    return widget->mapTo(&page, widget->rect().center()) + QPoint(pageInset, pageInset);
}

QWidget* mainButton(OnboardingContentView& page)
{
    return page.footer()->mainButton();
}

QWidget* skipButton(OnboardingContentView& page)
{
    return page.footer()->skipButton();
}

// The n-th card of the survey question shown.
std::function<QWidget*(OnboardingContentView&)> surveyCard(int n)
{
    return [n](OnboardingContentView& page) -> QWidget* {
        QList<QAbstractButton*> cards;
        for (QAbstractButton* button : page.page()->findChildren<QAbstractButton*>())
            cards << button;
        return cards.value(n);
    };
}

QWidget* practiceText(OnboardingContentView& page)
{
    return page.page()->findChild<QWidget*>(QStringLiteral("practiceText"));
}

std::function<void(OnboardingViewModel&)> atStep(OnboardingStep step, int question = 0)
{
    return [step, question](OnboardingViewModel& model) {
        model.setCurrentStepIndex(int(step));
        model.setUseCaseQuestionIndex(question);
    };
}

} // namespace

class OnboardingE2eTest : public E2eTestCase {
    Q_OBJECT
private:
    // Welcome, the three survey questions (one card each), then the
    // permission, Anki and account steps with the main button.
    void walkToTheWalkthrough(const QString& window, QSize size, const std::function<QVariant(const QString&)>& stored)
    {
        QVERIFY(clickUntil(window, controlCentre(size, atStep(OnboardingStep::welcome), mainButton),
                           [&] { return stored(onboardingkeys::currentStep).toInt() == 1; }));
        for (int question = 0; question < 3; ++question) {
            clickAt(window, controlCentre(size, atStep(OnboardingStep::useCase, question), surveyCard(1)));
            clickAt(window, controlCentre(size, atStep(OnboardingStep::useCase, question), mainButton));
        }
        // The progress is stored a key at a time, each write a file of its own.
        QTRY_COMPARE_WITH_TIMEOUT(stored(onboardingkeys::currentStep).toInt(), 2, waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(onboardingkeys::selectedUseCase).toString(), QStringLiteral("Medical School"),
                                  waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(onboardingkeys::dailyStudyTime).toString(), QStringLiteral("15-30 minutes"),
                                  waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(onboardingkeys::experienceDuration).toString(), QStringLiteral("<6 Months"),
                                  waitLimitMs);

        for (int step = 2; step < 5; ++step) {
            QVERIFY(clickUntil(window, controlCentre(size, atStep(OnboardingStep(step)), mainButton),
                               [&] { return stored(onboardingkeys::currentStep).toInt() == step + 1; }));
        }
    }

private slots:
    void aFirstLaunchOpensTheOnboardingUntilItIsDone()
    {
        CardoraSandbox sandbox;
        const QString store = sandbox.configHome() + QStringLiteral("/CardoraSystem/Cardora.ini");
        const auto stored = [&store](const QString& key) { return QSettings(store, QSettings::IniFormat).value(key); };

        auto cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLaunched(), waitLimitMs);
        // Half a second after the launch, the settings window on its onboarding page.
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("📖 Opening onboarding inside settings window")), waitLimitMs);
        QVERIFY(cardora->lines().indexOf(CardoraProcess::launchedLine)
                < cardora->lines().indexOf(QStringLiteral("📖 Opening onboarding inside settings window")));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("🔧 [SettingsWindow] Enabling onboarding mode")), waitLimitMs);
        const QString window = visibleWindowsNamed(settingsTitle).first();
        QTRY_VERIFY_WITH_TIMEOUT(windowSize(window) == QSize(900, 800), waitLimitMs);
        const QSize size = windowSize(window);
        // Opening the onboarding starts a run at the welcome step.
        QTRY_COMPARE_WITH_TIMEOUT(stored(onboardingkeys::currentStep).toInt(), 0, waitLimitMs);

        walkToTheWalkthrough(window, size, stored);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!stored(onboardingkeys::hasCompletedOnboarding).isValid());

        // Quitting half-way: the next launch opens it again.
        cardora.reset();
        cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("📖 Opening onboarding inside settings window")), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        const QString again = visibleWindowsNamed(settingsTitle).first();
        QTRY_VERIFY_WITH_TIMEOUT(windowSize(again) == QSize(900, 800), waitLimitMs);
        // It starts over at the welcome page, where "Skip for Now" ends it.
        QTRY_COMPARE_WITH_TIMEOUT(stored(onboardingkeys::currentStep).toInt(), 0, waitLimitMs);
        QVERIFY(clickUntil(again, controlCentre(size, atStep(OnboardingStep::welcome), skipButton),
                           [&] { return cardora->hasLine(QStringLiteral("Onboarding skipped by user")); }));
        QCOMPARE(stored(onboardingkeys::hasCompletedOnboarding).toString(), QStringLiteral("true"));

        // Done: the next launch stays in the tray.
        cardora.reset();
        cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLaunched(), waitLimitMs);
        QVERIFY(cardora->hasLine(QStringLiteral("✅ Onboarding already completed - skipping")));
        QVERIFY(!cardora->hasLine(QStringLiteral("📖 Showing onboarding")));
    }

    // The practice sentence in the settings window: a word selected there and
    // Ctrl+Alt+A open the editor with it; the hand-over to the deck
    // configuration then counts as finishing the onboarding.
    void theWalkthroughHandsOverAndTheOnboardingIsDone()
    {
        CardoraSandbox sandbox;
        const QString store = sandbox.configHome() + QStringLiteral("/CardoraSystem/Cardora.ini");
        const auto stored = [&store](const QString& key) { return QSettings(store, QSettings::IniFormat).value(key); };

        auto cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        const QString window = visibleWindowsNamed(settingsTitle).first();
        QTRY_VERIFY_WITH_TIMEOUT(windowSize(window) == QSize(900, 800), waitLimitMs);
        const QSize size = windowSize(window);
        QTRY_COMPARE_WITH_TIMEOUT(stored(onboardingkeys::currentStep).toInt(), 0, waitLimitMs);
        walkToTheWalkthrough(window, size, stored);
        if (QTest::currentTestFailed())
            return;

        // A triple click selects a line of the practice sentence. The page may
        // still be sliding in: click until Cardora owns the line as PRIMARY,
        // which is how any program sees that the selection was made.
        const QPoint sentence = controlCentre(size, atStep(OnboardingStep::guidedWalkthrough), practiceText);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                   QString::number(sentence.x()), QString::number(sentence.y()),
                                   QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                                   QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
                return primarySelection().contains(QStringLiteral("hippocampus"));
            }(), waitLimitMs);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                                      QStringLiteral("ctrl+alt+a")});
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).size(), 1, waitLimitMs);
        // The selected word, read from our own settings window.
        QTRY_VERIFY2_WITH_TIMEOUT(!cardora->lines().filter(QStringLiteral("✅ Got text via")).isEmpty(),
                                  qPrintable(cardora->lines().filter(QRegularExpression(QStringLiteral("text|Text|select|PRIMARY|capture|Capture"))).join(u'\n')), waitLimitMs);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);

        // "Next: Deck Configuration" hands over to the deck list.
        const QPoint next = controlCentre(size, atStep(OnboardingStep::guidedWalkthrough), mainButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                clickAt(window, next);
                return cardora->hasLine(QStringLiteral("⚙️ Configure AI clicked"));
            }(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(onboardingkeys::hasCompletedOnboarding).toString(), QStringLiteral("true"), waitLimitMs);

        cardora.reset();
        cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLaunched(), waitLimitMs);
        QVERIFY(cardora->hasLine(QStringLiteral("✅ Onboarding already completed - skipping")));
    }
};

CARDORA_TEST(OnboardingE2eTest)
#include "OnboardingE2eTest.moc"
