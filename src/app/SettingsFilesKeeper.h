#pragma once

#include <QObject>

namespace cardora {

class PreferencesManager;

// Writes again, whole, the files of the settings store and the user-defaults
// store beside it whose last write failed, when UnkeptChanges asks: such a
// change is kept once the folder can be written again, at the latest at the
// quit. Made with the stores by their owner; a writer of UnkeptChanges while
// it lives.
class SettingsFilesKeeper : public QObject {
    Q_OBJECT
public:
    explicit SettingsFilesKeeper(PreferencesManager& preferences, QObject* parent = nullptr);

    // Every file whose last write failed, as this run holds it.
    void writeAgain();

private:
    PreferencesManager& m_preferences;
};

} // namespace cardora
