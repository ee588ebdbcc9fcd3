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
};

} // namespace cardora
