/*
 * Turns a root test process into an unprivileged one in its own user namespace, then bounds its
 * tasks.
 */
#include "RoomAsNobody.h"

#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace cardora::test {

bool roomForThreadsAsNobody(int threads)
{
    constexpr uid_t nobody = 65534;
    // Groups go first: without root's user id they can no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
        || ::setresuid(nobody, nobody, nobody) != 0 || ::unshare(CLONE_NEWUSER) != 0)
        return false;
    // The added 1 is the calling thread itself.
    const rlimit bound{rlim_t(1 + threads), rlim_t(1 + threads)};
    return ::setrlimit(RLIMIT_NPROC, &bound) == 0;
}

} // namespace cardora::test
