#include "base/ThreadRoom.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <pthread.h>

namespace cardora {

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

void* holdUntilOpen(void* argument)
{
    auto* gate = static_cast<Gate*>(argument);
    std::unique_lock lock(gate->mutex);
    gate->opened.wait(lock, [gate] { return gate->open; });
    return nullptr;
}

} // namespace

int threadsOfThisProcess()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(tasks);
    return count;
}

bool roomForThreads(int count)
{
    const int before = threadsOfThisProcess();
    Gate gate;
    std::vector<pthread_t> made;
    made.reserve(size_t(count));
    pthread_attr_t small;
    ::pthread_attr_init(&small);
    // They only wait: no stack of the usual 8 MB each.
    ::pthread_attr_setstacksize(&small, 256 * 1024);
    bool room = true;
    while (int(made.size()) < count) {
        pthread_t thread;
        if (::pthread_create(&thread, &small, holdUntilOpen, &gate) != 0) {
            room = false;
            break;
        }
        made.push_back(thread);
    }
    ::pthread_attr_destroy(&small);
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_all();
    for (pthread_t thread : made)
        ::pthread_join(thread, nullptr);
    // A joined thread still counts against the limit for a moment, until
    // the kernel has released it: what the start makes next needs that
    // place.
    if (before > 0) {
        for (int tries = 0; tries < 2000 && threadsOfThisProcess() > before; ++tries)
            std::this_thread::yield();
    }
    return room;
}

} // namespace cardora
