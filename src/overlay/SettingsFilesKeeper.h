#pragma once

#include <QObject>

namespace cardora {

class PreferencesManager;

// Writes again, whole, what the settings store and the user-defaults store
// beside it hold, when UnkeptChanges asks: a change whose write failed is
// kept once the folder can be written again, at the latest at the quit.
// Made with the stores by what lives as long as they do (the card editor's
// panel, made once at launch); a writer of UnkeptChanges while it lives.
class SettingsFilesKeeper : public QObject {
    Q_OBJECT
public:
    explicit SettingsFilesKeeper(PreferencesManager& preferences, QObject* parent = nullptr);

    // Every file that keeps changes this run and has something to hold.
    void writeAgain();

private:
    PreferencesManager& m_preferences;
};

} // namespace cardora
