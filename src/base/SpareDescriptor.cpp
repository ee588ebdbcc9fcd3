#include "base/SpareDescriptor.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace cardora {

namespace {

// Never destroyed: threads may still open files while the process ends.
struct Spare {
    std::mutex lock;
    std::atomic<int> fd{-1};
    // Kept once asked for; a spare lost to a retry is taken again later.
    std::atomic<bool> wanted{false};
};
Spare& spare()
{
    static auto* one = new Spare;
    return *one;
}

// Not inherited by what we start: the spare is ours alone.
int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

// Takes the spare again if it is wanted and not held; the lock is held.
void retake(Spare& one)
{
    if (!one.wanted.load() || one.fd.load() >= 0)
        return;
    const int saved = errno;
    one.fd.store(openSpare());
    errno = saved;
}

} // namespace

void keepSpareDescriptor()
{
    Spare& one = spare();
    std::lock_guard locker(one.lock);
    one.wanted.store(true);
    retake(one);
}

bool lacksDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

bool openWithSpare(const std::function<bool()>& open, bool* lacked)
{
    Spare& one = spare();
    // A spare lost earlier is taken back before it is needed again; a look
    // without the lock is enough to skip the common case.
    takeSpareBack();
    if (open()) {
        if (lacked)
            *lacked = false;
        return true;
    }
    int error = errno;
    if (!lacksDescriptors(error)) {
        if (lacked)
            *lacked = false;
        return false;
    }
    bool opened = false;
    {
        std::lock_guard locker(one.lock);
        const int held = one.fd.exchange(-1);
        if (held >= 0)
            ::close(held);
        opened = open();
        error = errno;
        retake(one);
    }
    if (lacked)
        *lacked = !opened && lacksDescriptors(error);
    errno = error;
    return opened;
}

void takeSpareBack()
{
    Spare& one = spare();
    if (!one.wanted.load() || one.fd.load() >= 0)
        return;
    std::lock_guard locker(one.lock);
    retake(one);
}

bool spareDescriptorHeld()
{
    return spare().fd.load() >= 0;
}

} // namespace cardora
