// The user-defaults file (Cardora.ini) as the disk may hold it: read by the
// first-launch check and the onboarding, whose progress is then written
// back. What our reader takes from a file reads back the same once written.
#include "FuzzSupport.h"

#include "app/FirstLaunchCheck.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/IniFile.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    if (const std::optional<ini::Parsed> parsed = ini::parse(text)) {
        const std::optional<ini::Parsed> again = ini::parse(ini::serialize(parsed->values));
        if (!again || again->values != parsed->values || !again->skippedKeys.isEmpty())
            std::abort();
    }

    static const QString folder = fuzz::scratchFolder().filePath(QStringLiteral("onboarding"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Cardora.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::abort();
    }
    UserDefaults defaults(path);
    FirstLaunchCheck::read(defaults, false, {}).describe();
    OnboardingState state;
    OnboardingViewModel model(defaults, state, {});
    model.setCurrentStepIndex(model.currentStepIndex());
    model.saveProgress();
    // What was written reads back as the same progress.
    UserDefaults reread(path);
    OnboardingViewModel again(reread, state, {});
    if (again.currentStepIndex() != model.currentStepIndex() || again.completedSteps() != model.completedSteps())
        std::abort();
    return 0;
}
