#pragma once

namespace cardora {

// The program: picks the display platform, makes the application object and
// its delegate, and runs the event loop. No window of its own.
class CardoraSystemApp {
public:
    static int main(int argc, char* argv[]);

    // How long the quit waits for the process's thread pool, well within
    // the four seconds a desktop gives before its second SIGTERM.
    static constexpr int poolWaitMs = 1000;
    // Threads kept from the start: for Qt's pieces of a large paint,
    // conversion or scaling, and for our own work off the GUI thread. A
    // fixed number, never one a processor: memory's speed bounds the
    // pieces, and the work is a few reads and writes at a time.
    static constexpr int drawingThreads = 4;
    static constexpr int workerThreadCount = 4;
    // Every thread a start makes, the libraries' own included (the display's
    // event reader, the session bus, GLib's, the network's), and the one
    // the display alone needs to show why a start gave up.
    static constexpr int startThreads = 24;
    static constexpr int displayThreads = 2;
};

} // namespace cardora
