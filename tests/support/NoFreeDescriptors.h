#pragma once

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
    rlimit m_saved {};
};

} // namespace cardora::test
