#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <functional>

namespace cardora::test {

// One running copy of the cardora binary, its diagnostic lines collected as
// they arrive. Tests wait on them with QTRY_*.
class CardoraProcess : public QObject {
    Q_OBJECT
public:
    // The last line of a launch that went through.
    static inline const QString launchedLine = QStringLiteral("✅ Cardora launched successfully");

    CardoraProcess();
    ~CardoraProcess() override;

    void start(const QString& program, const QProcessEnvironment& environment);
    // Runs in the child between fork and exec, as a shell would set up what
    // it starts (signals ignored, output sent elsewhere); async-signal-safe calls only.
    void setChildSetUp(const std::function<void()>& setUp) { m_process.setChildProcessModifier(setUp); }

    const QStringList& lines() const { return m_lines; }
    bool hasLine(const QString& fragment) const;
    bool hasLaunched() const { return hasLine(launchedLine); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool hasExited() const { return m_exited; }
    int exitCode() const { return m_process.exitCode(); }
    // Ended by a signal it did not handle (or a crash).
    bool wasKilled() const { return m_process.exitStatus() == QProcess::CrashExit; }
    qint64 processId() const { return m_process.processId(); }
    QString standardError() const { return QString::fromUtf8(m_stderr); }

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    QByteArray m_stderr;
    bool m_exited = false;
};

} // namespace cardora::test
