#pragma once

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cardora {

// The helper's tasks (threads) now, as the kernel counts them; -1 when
// unread.
inline int processTasksNow()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char status[4096] = {};
    const ssize_t got = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    const char* threads = got > 0 ? std::strstr(status, "\nThreads:") : nullptr;
    return threads ? std::atoi(threads + 9) : -1;
}

} // namespace cardora
