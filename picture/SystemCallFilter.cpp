#include "SystemCallFilter.h"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <utility>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace cardora {

namespace {

// What decoding calls once the wall is up, whatever its arguments: reading
// the picture and the fonts already reachable, writing the answer to the
// descriptors it holds, memory, its own threads, its own signals, time.
// Found by running every image plugin on valid pictures of every format on
// each road, SVG text and the limits' exits included; a call missing here
// fails with an error, so the corpus test shows it.
constexpr const char* anyArguments[] = {
    // descriptors already open, and files opened for reading (below); no
    // folder is listed
    "read", "readv", "pread64", "preadv", "write", "writev", "close", "lseek", "fstat", "newfstatat",
    // memory (mmap and mprotect below)
    "brk", "munmap", "mremap", "madvise",
    // threads of its own (clone below)
    "futex", "set_robust_list", "rseq", "set_tid_address", "gettid", "getpid", "getppid", "sched_yield",
    "eventfd2", "poll", "ppoll",
    // its own signals (kill and tgkill below)
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack",
    // time
    "clock_gettime", "clock_getres", "gettimeofday", "time", "nanosleep", "clock_nanosleep",
    // about itself
    "getrandom", "uname", "sysinfo", "getrusage", "times", "getuid", "geteuid", "getgid", "getegid",
    "getresuid", "getresgid", "getrlimit", "restart_syscall",
    // how a thread is scheduled, asked of any thread (a new thread's own
    // number is not the process's)
    "sched_getaffinity", "sched_getparam", "sched_getscheduler",
    // the end
    "exit", "exit_group",
};

// Allowed only on itself: pid 0 or its own.
constexpr const char* onItself[] = {"prlimit64", "sched_setaffinity", "sched_setparam", "sched_setscheduler"};

// An open that may write, create or empty a file is refused: none of these
// flags may be set.
constexpr scmp_datum_t writingOpenFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

scmp_arg_cmp argumentIs(unsigned argument, scmp_datum_t value)
{
    return {argument, SCMP_CMP_EQ, value, 0};
}

// The bits of mask in the argument are those of value.
scmp_arg_cmp bitsAre(unsigned argument, scmp_datum_t mask, scmp_datum_t value)
{
    return {argument, SCMP_CMP_MASKED_EQ, mask, value};
}

bool allow(scmp_filter_ctx filter, const char* call, std::initializer_list<scmp_arg_cmp> conditions = {})
{
    const int number = seccomp_syscall_resolve_name(call);
    // Unknown on this architecture (stat on arm64): nothing to allow.
    if (number == __NR_SCMP_ERROR)
        return true;
    return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, number, unsigned(conditions.size()), conditions.begin()) == 0;
}

bool build(scmp_filter_ctx filter)
{
    // One filter for every thread, those already running included.
    if (seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) != 0)
        return false;
    for (const char* call : anyArguments)
        if (!allow(filter, call))
            return false;
    const auto self = scmp_datum_t(::getpid());
    for (const char* call : onItself)
        if (!allow(filter, call, {argumentIs(0, 0)}) || !allow(filter, call, {argumentIs(0, self)}))
            return false;
    // setpriority(PRIO_PROCESS, 0 or itself, ...), ioprio_set(IOPRIO_WHO_PROCESS, 0 or itself, ...).
    for (const auto& [call, process] : {std::pair{"setpriority", int(PRIO_PROCESS)}, std::pair{"ioprio_set", 1}})
        for (const scmp_datum_t who : {scmp_datum_t(0), self})
            if (!allow(filter, call, {argumentIs(0, scmp_datum_t(process)), argumentIs(1, who)}))
                return false;
    // Signals to itself only: an abort, a thread of its own.
    if (!allow(filter, "kill", {argumentIs(0, self)}) || !allow(filter, "tgkill", {argumentIs(0, self)}))
        return false;
    // Files opened to read; the view Landlock gives decides which.
    for (const char* call : {"openat", "open"}) {
        const unsigned flags = call[4] == 'a' ? 2 : 1;
        if (!allow(filter, call, {bitsAre(flags, writingOpenFlags, 0)}))
            return false;
    }
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC})
        if (!allow(filter, "fcntl", {argumentIs(1, scmp_datum_t(command))}))
            return false;
    // Memory it may write or read, never run: every library it runs was
    // loaded before the wall.
    for (const char* call : {"mmap", "mprotect"})
        if (!allow(filter, call, {bitsAre(2, PROT_EXEC, 0)}))
            return false;
    // Threads, never a process: a child would outlive the helper's limits.
    if (!allow(filter, "clone", {bitsAre(0, CLONE_THREAD, CLONE_THREAD)}))
        return false;
    // clone3's flags are in memory a filter cannot read: libc falls back
    // to clone when it is missing.
    if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0)
        return false;
    // A thread's name; nothing else of prctl.
    for (const int option : {PR_SET_NAME, PR_GET_NAME})
        if (!allow(filter, "prctl", {argumentIs(0, scmp_datum_t(option))}))
            return false;
    return seccomp_load(filter) == 0;
}

} // namespace

bool SystemCallFilter::install()
{
    // Everything not named is refused with an error, so that a library's
    // optional call fails softly.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    const bool installed = build(filter);
    seccomp_release(filter);
    return installed;
}

} // namespace cardora
