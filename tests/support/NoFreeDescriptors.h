#pragma once

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace cardora::test {

// While it lives, this process can open no more files (EMFILE), as when
// its open-file limit was lowered from outside or descriptors leaked: the
// limit becomes the lowest free descriptor number.
class NoFreeDescriptors {
public:
    NoFreeDescriptors()
    {
        meetFileCallsOnce();
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
        ::close(lowestFree);
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

private:
    // UBSan's vptr check opens a pipe the first time it meets a virtual call
    // on an object of a type, and reports a false "invalid vptr" when it
    // cannot. Let it meet the stores' file types while a pipe can be opened.
    static void meetFileCallsOnce()
    {
        QFile read(QStringLiteral("/dev/null"));
        read.open(QIODevice::ReadOnly);
        read.errorString();
        QSaveFile write(QStringLiteral("/proc/self/no-such-folder/file"));
        write.open(QIODevice::WriteOnly);
        write.errorString();
    }

    rlimit m_saved {};
};

} // namespace cardora::test
