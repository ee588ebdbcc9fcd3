#include "app/SettingsFilesKeeper.h"

#include "base/UnkeptChanges.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/UserDefaults.h"

namespace cardora {

namespace {

// What this run holds of a file whose last write failed: the record that
// write was to hold. A file that could not be read is left as it is.
template <typename Record>
void writeRecordAgain(PreferencesManager& preferences, const QString& path)
{
    if (!preferences.keepsChanges(path) || !preferences.lastWriteFailed(path))
        return;
    if (const std::optional<Record> record = preferences.load<Record>(path))
        preferences.save(*record, path);
}

// The store writes all it holds on every change: one value set again to
// itself is a write of the whole file. Its values are the onboarding's.
void writeDefaultsAgain(UserDefaults& defaults)
{
    using namespace onboardingkeys;
    if (!defaults.keepsChanges() || !defaults.lastWriteFailed())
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
