#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace cardora {

// How cardora-audio (sound/main.cpp) ends, shared by the helper and the
// code that starts it.
namespace soundHelperExit {
inline constexpr int played = 0;
inline constexpr int failed = 1;           // its line says the player's reason
inline constexpr int badRequest = 2;
inline constexpr int noRoomForThreads = 3; // its user is at the limit of tasks
inline constexpr int parentGone = 4;
} // namespace soundHelperExit

// The threads the helper asks for before it starts the media library: a
// playback makes six at most (device monitor, bus, streaming, output), and
// a sound server's connection one more.
inline constexpr int soundHelperThreads = 8;

// One playback in a cardora-audio process of its own: the media library and
// the threads it makes never live in cardora, so a thread refused to them
// or a decoder's crash costs that sound and nothing else. Started without a
// thread of ours (posix_spawn), watched through its pidfd on the GUI
// thread's event loop, never waited for there.
class AudioEngine : public QObject {
    Q_OBJECT
public:
    // Starts the helper program for the file. Throws PlatformError when it
    // cannot be started: its user at the limit of tasks
    // (AudioPlayer::atTaskLimitText()), no such program, no descriptor free.
    static AudioEngine* start(const QString& program, const QString& filePath, QObject* parent = nullptr);
    ~AudioEngine() override;

    bool isRunning() const { return m_pid > 0 && !m_ended; }
    pid_t processId() const { return m_pid; }
    // Kills the helper and its session; no signal comes any more. It
    // deletes itself once the helper is reaped.
    void discard();

signals:
    // The helper played the file to its end.
    void finished();
    // It could not play it, with the reason to tell the user.
    void failed(const QString& reason);

private:
    AudioEngine(pid_t pid, int pidFd, int output, int errors, QObject* parent);
    void readOutput();
    void readErrors();
    void reap();
    void killSession();
    QString reasonOf(int status) const;

    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_output = -1;
    int m_errors = -1;
    bool m_ended = false;
    bool m_discarded = false;
    QByteArray m_answer;
    QByteArray m_errorText;
    QSocketNotifier* m_endNotifier = nullptr;
    QSocketNotifier* m_outputNotifier = nullptr;
    QSocketNotifier* m_errorsNotifier = nullptr;
    QTimer* m_endPoll = nullptr;
};

} // namespace cardora
