#pragma once

#include "platform/IsolatedPictureReader.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStringList>

#include <sys/types.h>
#include <utility>

namespace cardora {

// One descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void close();

private:
    int m_fd;
};

// A picture helper as a process: started in a session of its own, with no
// terminal and none of our environment, its input a socket, its output and
// its error output pipes of ours; killed with everything it started, and
// reaped. Every helper is known to the quit from the moment it exists.
struct PictureHelperProcess {
    struct Reaped {
        int status = 0;
        double cpuSeconds = 0; // what it spent
    };

    pid_t pid = -1;
    int input = -1;  // our end of its standard input
    int output = -1; // our end of its standard output
    int errors = -1; // our end of its standard error
    QByteArray program;
    PictureHelperLimits limits;
    bool largePages = false;
    int startError = 0; // why it could not start (EAGAIN: its user is at the limit of tasks; EMFILE,
                        // ENFILE: of open files)

    // Started with the request in its arguments, or with none, to wait for
    // it on its input. No pid when it could not start or the quit came.
    static PictureHelperProcess start(const QByteArray& program, const PictureHelperLimits& limits, bool largePages,
                                      const QStringList& request);
    bool sameKind(const QByteArray& otherProgram, const PictureHelperLimits& otherLimits, bool otherLargePages) const;
    // Killed, with all it started, and reaped; its ends closed.
    void discard();

    // Waits for a helper that ended or was killed. It leaves the list the
    // quit kills while still a zombie, so its number is never another
    // process's by then.
    static Reaped reap(pid_t pid);
    // Its whole session is killed (a child it made included), then reaped.
    static Reaped kill(pid_t pid);
    // Whether it ends by itself before the deadline or the cancel (`wake`
    // readable): one that closed its output and then sleeps holds nothing
    // past its time.
    static bool endsBy(pid_t pid, const QDeadlineTimer& deadline, int wake);

    // The quit: every helper is killed, and none starts any more.
    static void stopAll();
    static bool stopped();
};

// What a helper writes to its error output, read without ever waiting and
// kept up to a bound: its wall's report first, then whatever its libraries
// say.
class PictureHelperErrors {
public:
    static constexpr qsizetype kept = 8 * 1024;

    // Takes what is there now, a pipe's worth at most; true once the
    // helper closed it.
    bool readFrom(int fd);
    const QByteArray& text() const { return m_text; }
    // The lines worth a log line, the wall's report left out, as text
    // with every control character (C0, DEL, C1) blanked.
    QStringList lines() const;

private:
    QByteArray m_text;
};

// Kills and reaps a helper on every road out of an exchange, an
// exception's included, unless it was reaped already.
class PictureHelperEnd {
public:
    explicit PictureHelperEnd(pid_t pid)
        : m_pid(pid)
    {
    }
    ~PictureHelperEnd() { kill(); }
    PictureHelperEnd(const PictureHelperEnd&) = delete;
    PictureHelperEnd& operator=(const PictureHelperEnd&) = delete;
    // Ended by itself: what is left of its session killed, and reaped.
    PictureHelperProcess::Reaped reaped() { return kill(); }
    PictureHelperProcess::Reaped kill()
    {
        if (m_pid <= 0)
            return {};
        return PictureHelperProcess::kill(std::exchange(m_pid, -1));
    }

private:
    pid_t m_pid;
};

} // namespace cardora
