#pragma once

namespace cardora {

// Makes, at cardora's start, the threads the desktop session's libraries
// would otherwise make on first use and keep or let expire: GLib's (which
// ends the process when the system refuses one) for the session bus and
// the work it hands to threads (the keyring's calls among it). Idle GLib
// pool threads are then kept for the run, so no later call waits for one
// the system might not make. False when one was refused.
bool makeSessionThreads();

// Connects to the session bus, whose thread Qt makes once and keeps: a
// thread it is refused is waited for for ever, so it is made right after
// the start's check of room, with the application object.
void connectSessionBus();

} // namespace cardora
