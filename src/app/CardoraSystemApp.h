#pragma once

namespace cardora {

// The program: picks the display platform, makes the application object and
// its delegate, and runs the event loop. No window of its own.
class CardoraSystemApp {
public:
    static int main(int argc, char* argv[]);
};

} // namespace cardora
