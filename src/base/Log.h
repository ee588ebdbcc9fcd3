#pragma once

#include <QString>

#include <functional>

namespace cardora {

// Diagnostic lines go to standard output, one per event. They never decide
// behaviour; tests may observe them.
void logLine(const QString& line);
// From any thread: the log and its observers belong to the GUI thread, and
// a line from a worker is logged there.
void logLineFromAnyThread(const QString& line);

// Number text as the log lines show it: integral values keep ".0" (120.0),
// others use the shortest exact form (0.25, 1e-05).
QString logNumber(double value);

using LogObserver = std::function<void(const QString&)>;
int addLogObserver(LogObserver observer);
void removeLogObserver(int handle);

} // namespace cardora
