/*
 * Collects a child program's standard output as whole lines and its standard error as raw bytes,
 * both filled by signals while the test's event loop runs.
 */
#include "CardoraProcess.h"

namespace cardora::test {

CardoraProcess::CardoraProcess()
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &CardoraProcess::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_stderr += m_process.readAllStandardError(); });
    connect(&m_process, &QProcess::finished, this, [this] {
        // Output still unread when the program ends is taken in first, so whoever sees m_exited
        // also has the last complete lines.
        readOutput();
        m_exited = true;
    });
}

CardoraProcess::~CardoraProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void CardoraProcess::start(const QString& program, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.start(program, {});
}

bool CardoraProcess::hasLine(const QString& fragment) const
{
    for (const QString& line : m_lines) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

void CardoraProcess::readOutput()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    // "ab\ncd" appends "ab" and keeps "cd" for the next read. Decoding whole lines keeps a
    // character split between reads intact.
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}

} // namespace cardora::test
