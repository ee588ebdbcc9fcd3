#include "overlay/SettingsFilesKeeper.h"

#include "base/UnkeptChanges.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/UserDefaults.h"

namespace cardora {

namespace {

// What this run holds of the file: the record a failed write was to hold,
// or what the file already holds. A file that is missing, does not parse or
// could not be read has nothing to write again.
template <typename Record>
void writeRecordAgain(PreferencesManager& preferences, const QString& path)
{
    if (!preferences.keepsChanges(path))
        return;
    if (const std::optional<Record> record = preferences.load<Record>(path))
        preferences.save(*record, path);
}

// The store writes all it holds on every change: one value set again to
// itself is a write of the whole file. Its values are the onboarding's.
void writeDefaultsAgain(UserDefaults& defaults)
{
    using namespace onboardingkeys;
    if (!defaults.keepsChanges())
        return;
    for (const QString& key : {currentStep, hasCompletedOnboarding, onboardingSkipped, completedSteps,
                               completedVersion, ankiConnected, selectedUseCase}) {
        if (defaults.contains(key)) {
            defaults.set(key, defaults.value(key));
            return;
        }
    }
}

} // namespace

SettingsFilesKeeper::SettingsFilesKeeper(PreferencesManager& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    UnkeptChanges::addWriter(this, [this] { writeAgain(); });
}

void SettingsFilesKeeper::writeAgain()
{
    PreferencesManager& p = m_preferences;
    writeRecordAgain<DeckConfigurationStore>(p, p.deckConfigurationsFileURL());
    writeRecordAgain<PreferencesManager::AppPreferences>(p, p.preferencesFileURL());
    writeRecordAgain<PreferencesManager::WindowState>(p, p.windowStateFileURL());
    writeRecordAgain<PreferencesManager::CacheData>(p, p.cacheFileURL());
    writeDefaultsAgain(p.userDefaults());
}

} // namespace cardora
