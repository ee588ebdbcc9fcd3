#include "SystemCallFilter.h"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <seccomp.h>
#include <unistd.h>

namespace cardora {

namespace {

struct Refused {
    const char* call;
    int error;
};

// Every call refused whatever its arguments. Calls newer than the
// libseccomp we build with are found by number below.
constexpr Refused refusedCalls[] = {
    // the network, the session bus, the X server: no socket at all
    {"socket", EPERM}, {"socketpair", EPERM}, {"connect", EPERM}, {"bind", EPERM},
    {"listen", EPERM}, {"accept", EPERM}, {"accept4", EPERM},
    // changes to files and folders
    {"creat", EACCES}, {"truncate", EACCES}, {"ftruncate", EACCES}, {"fallocate", EACCES},
    {"unlink", EACCES}, {"unlinkat", EACCES}, {"rename", EACCES}, {"renameat", EACCES},
    {"renameat2", EACCES}, {"link", EACCES}, {"linkat", EACCES}, {"symlink", EACCES},
    {"symlinkat", EACCES}, {"mkdir", EACCES}, {"mkdirat", EACCES}, {"rmdir", EACCES},
    {"mknod", EACCES}, {"mknodat", EACCES}, {"chmod", EACCES}, {"fchmod", EACCES},
    {"fchmodat", EACCES}, {"chown", EACCES}, {"fchown", EACCES}, {"lchown", EACCES},
    {"fchownat", EACCES}, {"utime", EACCES}, {"utimes", EACCES}, {"utimensat", EACCES},
    {"futimesat", EACCES}, {"setxattr", EACCES}, {"lsetxattr", EACCES}, {"fsetxattr", EACCES},
    {"removexattr", EACCES}, {"lremovexattr", EACCES}, {"fremovexattr", EACCES},
    {"open_by_handle_at", EACCES},
    // mounts, which would change what a path names
    {"mount", EPERM}, {"umount2", EPERM}, {"pivot_root", EPERM}, {"chroot", EPERM},
    {"fsopen", EPERM}, {"fsmount", EPERM}, {"fsconfig", EPERM}, {"move_mount", EPERM},
    {"open_tree", EPERM}, {"mount_setattr", EPERM},
    // io_uring does all of the above without a system call of its own
    {"io_uring_setup", ENOSYS}, {"io_uring_enter", ENOSYS}, {"io_uring_register", ENOSYS},
    // other processes: their memory, their descriptors; no program run
    {"ptrace", EPERM}, {"process_vm_readv", EPERM}, {"process_vm_writev", EPERM},
    {"pidfd_getfd", EPERM}, {"pidfd_send_signal", EPERM}, {"kcmp", EPERM}, {"tkill", EPERM},
    {"execve", EACCES}, {"execveat", EACCES},
    // libc falls back to openat, whose flags can be read
    {"openat2", ENOSYS},
};

#if defined(__x86_64__)
// Newer than libseccomp 2.5: fchmodat2, setxattrat, removexattrat,
// file_setattr.
constexpr int newerRefusedNumbers[] = {452, 463, 466, 469};
#endif

// An open that may write, create or empty a file is refused, whatever the
// file: any of these flags is enough.
constexpr int writingOpenFlags[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND};

bool refuse(scmp_filter_ctx filter, const char* call, int error)
{
    const int number = seccomp_syscall_resolve_name(call);
    // Unknown on this architecture (creat on arm64): nothing to refuse.
    return number == __NR_SCMP_ERROR || seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), number, 0) == 0;
}

bool build(scmp_filter_ctx filter)
{
    // One filter for every thread, those already running included.
    if (seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) != 0)
        return false;
    for (const Refused& refused : refusedCalls)
        if (!refuse(filter, refused.call, refused.error))
            return false;
#if defined(__x86_64__)
    for (const int number : newerRefusedNumbers)
        if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), number, 0) != 0)
            return false;
#endif
    for (const int flag : writingOpenFlags) {
        const auto flagSet = [flag](unsigned argument) {
            return scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ, scmp_datum_t(flag), scmp_datum_t(flag)};
        };
        if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 1, flagSet(2)) != 0)
            return false;
        if (seccomp_syscall_resolve_name("open") != __NR_SCMP_ERROR
            && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 1, flagSet(1)) != 0)
            return false;
    }
    // Signals only to itself: kill(pid) and tgkill(pid, thread).
    const scmp_arg_cmp notItself{0, SCMP_CMP_NE, scmp_datum_t(::getpid()), 0};
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo), SCMP_SYS(rt_tgsigqueueinfo)})
        if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1, notItself) != 0)
            return false;
    return seccomp_load(filter) == 0;
}

} // namespace

bool SystemCallFilter::install()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return false;
    const bool installed = build(filter);
    seccomp_release(filter);
    return installed;
}

} // namespace cardora
