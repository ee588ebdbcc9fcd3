#pragma once

#include "WaitLimit.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace cardora::test {

// A real desktop program (mousepad, zenity) as the application the user
// captures from. Killed when it goes out of scope.
class RealProgram {
public:
    RealProgram(const QString& program, const QStringList& args,
                const QProcessEnvironment& environment = RealProgram::environment(true));
    ~RealProgram();
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    // GTK with or without its accessibility bridge, settings in memory.
    static QProcessEnvironment environment(bool accessibilityBridge);

    qint64 pid() const { return m_process.processId(); }
    // Real programs are slow to start: waits generously for the window.
    bool waitUntilFrontmost(int timeoutMs = waitLimitMs);
    // Waits until the check holds. The program's accessibility bridge may
    // come up after its window took the focus, and a focus announced then
    // is heard by no one: while the check fails, its window loses the focus
    // and takes it again, as when the user clicks elsewhere and back.
    bool focusAnnouncedUntil(const std::function<bool()>& check, int timeoutMs = waitLimitMs);
    // Waits for the program to exit; its standard output.
    QByteArray finish(int timeoutMs = waitLimitMs);

private:
    QProcess m_process;
};

// Types keys into the focused window.
bool xdotool(const QStringList& args);
// Types the keys again until the check holds: a program that just came up
// may not take keys yet, and nothing tells when it does.
bool typeUntil(const QStringList& keys, const std::function<bool()>& check, int timeoutMs = waitLimitMs);

} // namespace cardora::test
