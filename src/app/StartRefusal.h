#pragma once

#include <QString>

namespace cardora {

class SingleInstanceLock;

// A start that cannot be made whole at its user's limit of tasks ends at
// once: its line, the lock let go (a later start is not told that Cardora
// is running), then, where an application object is up to show it, the
// sentence in a window of its own until the user closes it. Ends the
// process with 1.
class StartRefusal {
public:
    static inline const QString title = QStringLiteral("Cardora Could Not Start");
    static inline const QString sentence =
        QStringLiteral("This system is at its limit of processes. Close some programs and try again.");
    static inline const QString line = QStringLiteral("❌ Cardora could not start: this system is at its limit of "
                                                      "processes. Close some programs and try again.");

    [[noreturn]] static void end(SingleInstanceLock* lock = nullptr);
};

} // namespace cardora
