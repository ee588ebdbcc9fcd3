#pragma once

namespace cardora {

class UpdaterDelegate;

// Software updates: a check started by the user shows its own progress-free
// result dialogs and reports to the delegate.
class Updater {
public:
    virtual ~Updater();

    // False when the updater cannot work at all (no feed configured).
    virtual bool isReady() const = 0;
    // False while a check runs.
    virtual bool canCheckForUpdates() const = 0;
    // Starts a user-initiated check; returns at once.
    virtual void checkForUpdates() = 0;
    virtual void setDelegate(UpdaterDelegate* delegate) = 0;
};

} // namespace cardora
