#pragma once

#include "WaitLimit.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace cardora::test {

// Another application: this test executable started again in one of the
// child modes of HelperModes.cpp. Killed when it goes out of scope.
class HelperProcess {
public:
    HelperProcess(const QString& mode, const QStringList& args,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Waits until the helper printed a line starting with the prefix.
    bool waitForLine(const QString& prefix, int timeoutMs = waitLimitMs);
    QStringList lines();
    // A line to the helper's standard input.
    void tell(const QByteArray& line);
    qint64 pid() const { return m_process.processId(); }
    // Waits until the helper's window is the active one.
    bool waitUntilFrontmost(int timeoutMs = waitLimitMs);
    void stop();

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace cardora::test
