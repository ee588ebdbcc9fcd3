#include "SystemCallFilter.h"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace cardora {

namespace {

// What decoding calls once the wall is up, whatever its arguments, as a
// trace of the helper shows it on valid pictures of every format the
// installed plugins read, on every road, with a drawing's text and the
// limits' exits, in the sanitized build too: reading the picture and the
// fonts already reachable, writing the answer to the descriptors it holds,
// memory, its own threads. A call missing here fails with an error, and the
// corpus test shows it.
constexpr const char* anyArguments[] = {
    // descriptors it holds, and files opened for reading (below)
    "read", "write", "close", "newfstatat",
    // memory (mmap and mprotect below)
    "brk", "munmap", "mremap", "madvise",
    // threads of its own (clone below); a thread's alternate signal stack
    // and number, which the sanitizer's runtime asks for
    "futex", "set_robust_list", "rseq", "eventfd2", "sched_getaffinity", "sigaltstack", "gettid", "getpid",
    // signal handlers, and the return from one
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn",
    // time, where libc cannot answer it without the kernel
    "clock_gettime", "gettimeofday",
    // the end of a thread, of the process
    "exit", "exit_group",
};

// The flags glibc's pthread_create hands clone, the sanitizer runtime's
// threads included: memory, files, folder, signal handlers and SysV undo
// list shared, its own TLS, its number written and cleared by the kernel.
// Any other bit (a namespace of its own, another parent, a vfork's wait, a
// tracer, I/O context) and any exit signal make it more than a thread.
constexpr scmp_datum_t threadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM
                                   | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;
// The kernel reads only the low 32 bits of clone's flags, the exit signal
// in their low byte.
constexpr scmp_datum_t cloneFlagBits = 0xffffffffULL;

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
    // Unknown on this architecture: nothing to allow.
    if (number == __NR_SCMP_ERROR)
        return true;
    return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, number, unsigned(conditions.size()), conditions.begin()) == 0;
}

bool build(scmp_filter_ctx filter)
{
    // One filter for every thread, those already running included.
    if (seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) != 0)
        return false;
    // A call of another architecture (x32 or i386 numbers) ends the whole
    // helper, not just its thread: no thread is spent to learn what passes.
    // A kernel older than 4.14 can end only the thread.
    seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    for (const char* call : anyArguments)
        if (!allow(filter, call))
            return false;
    const auto self = scmp_datum_t(::getpid());
    // Signals to itself only: an abort, a thread of its own.
    if (!allow(filter, "kill", {argumentIs(0, self)}) || !allow(filter, "tgkill", {argumentIs(0, self)}))
        return false;
    // Files opened to read; the view Landlock gives decides which.
    if (!allow(filter, "openat", {bitsAre(2, writingOpenFlags, 0)}))
        return false;
    // A descriptor's close-on-exec flag.
    for (const int command : {F_GETFD, F_SETFD})
        if (!allow(filter, "fcntl", {argumentIs(1, scmp_datum_t(command))}))
            return false;
    // Memory it may write or read, never run: every library it runs was
    // loaded before the wall.
    for (const char* call : {"mmap", "mprotect"})
        if (!allow(filter, call, {bitsAre(2, PROT_EXEC, 0)}))
            return false;
    // Threads, never a process: a child would outlive the helper's limits.
    // CLONE_THREAD set, every bit outside a thread's flags clear.
    if (!allow(filter, "clone", {bitsAre(0, (cloneFlagBits & ~threadFlags) | CLONE_THREAD, CLONE_THREAD)}))
        return false;
    // clone3's flags are in memory a filter cannot read: libc falls back
    // to clone when it is missing.
    if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0)
        return false;
    // A thread's name; nothing else of prctl.
    if (!allow(filter, "prctl", {argumentIs(0, PR_SET_NAME)}))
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
