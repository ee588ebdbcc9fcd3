#pragma once

#include "base/PictureWire.h"
#include "platform/IsolatedPictureReader.h"

#include <QByteArray>
#include <QList>

#include <sys/types.h>
#include <vector>

namespace cardora::test {

// The picture helper started straight from a test, not by
// IsolatedPictureReader (which gives it a minimal environment of its own):
// what the test sets up before the helper's program starts reaches it, a
// library preloaded, another user and its groups, no /proc, a bound of
// tasks. It is started with the app's own command line and read on its wire.
class PictureHelperRun {
public:
    struct Setup {
        // Added to the environment the app gives a helper.
        QList<QByteArray> variables;
        // Started as nobody with these supplementary groups; root only.
        bool asNobody = false;
        std::vector<gid_t> groups;
        // Started where /proc is an empty folder; root only.
        bool withoutProc = false;
        // Started in a user namespace of its own whose tasks are bounded
        // so (its first thread included); with asNobody. 0: no bound.
        int tasks = 0;
        // Started where no user namespace can be made.
        bool withoutUserNamespaces = false;
        PictureHelperLimits limits;
    };

    // How a read ended: the helper's exit (a wait status), or killed past
    // the limits' wall clock; its answer's head when it wrote one whole.
    struct Outcome {
        int status = -1;
        bool pastWallClock = false;
        bool answered = false;
        PictureAnswerHead head;
        QByteArray errors;

        bool exitedWith(int code) const;
        QByteArray described() const;
    };

    // This picture read on that road, to the helper's end.
    static Outcome read(const Setup& setup, const PictureRequest& request, const QByteArray& picture);

    // Started ahead of its picture: it waits, shut in, for a request that
    // never comes; killed and reaped when this goes.
    explicit PictureHelperRun(const Setup& setup);
    ~PictureHelperRun();
    PictureHelperRun(const PictureHelperRun&) = delete;
    PictureHelperRun& operator=(const PictureHelperRun&) = delete;

    // 0 when it could not be started.
    pid_t pid() const { return m_pid; }
    // What the kernel tells of it in /proc/<pid>/status, read from here.
    QByteArray status() const;
    // Its system-call filter is on: it has started its threads and waits.
    bool shutIn() const;
    // Whether it has ended (reaped then); its wait status in *status.
    bool ended(int* status);

private:
    pid_t m_pid = 0;
    int m_input = -1;
    int m_errors = -1;
    bool m_filtersBefore = false;
};

// A process's figure from its status ("VmSize" in kB), or -1.
qint64 statusFigure(const QByteArray& status, const QByteArray& name);

} // namespace cardora::test
