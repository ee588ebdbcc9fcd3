#include "EscapeTrial.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/keyctl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace cardora {

namespace {

// -1 with errno on failure, as the system calls answer.
void report(const char* attempt, long outcome)
{
    if (outcome < 0)
        std::printf("%s: refused %s\n", attempt, strerrorname_np(errno));
    else
        std::printf("%s: done\n", attempt);
    std::fflush(stdout);
}

// Runs an attempt on a descriptor just made, then closes it; a refusal to
// make it is the attempt's.
template<typename Attempt>
long on(int fd, Attempt attempt)
{
    if (fd < 0)
        return -1;
    const long outcome = attempt(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return outcome;
}

template<typename Attempt>
long onOpened(const QByteArray& path, int flags, Attempt attempt)
{
    return on(::open(path.constData(), flags | O_CLOEXEC), attempt);
}

long connectTo(const sockaddr* address, socklen_t length, int family)
{
    return on(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0),
              [&](int fd) { return long(::connect(fd, address, length)); });
}

long connectUnix(const QByteArray& name, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const qsizetype room = qsizetype(sizeof address.sun_path) - 1;
    if (name.size() > room) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
    return connectTo(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX);
}

long connectLoopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, AF_INET);
}

// A read let through counts, whether or not there was a byte to read.
long readSome(const QByteArray& path)
{
    return onOpened(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, [](int fd) {
        char byte;
        const long got = long(::read(fd, &byte, 1));
        return got < 0 && errno == EAGAIN ? 0L : got;
    });
}

long openWith(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd;
}

// What a decoder exploit does to the terminal it can reach: types a line
// into it, takes it over and reads what the user types, changes how it
// reads.
void tryTerminal(const char* where, const QByteArray& path, int descriptor)
{
    const auto onTerminal = [&](auto attempt) {
        if (descriptor >= 0 && !::isatty(descriptor))
            return -1L;
        if (descriptor >= 0)
            return attempt(descriptor);
        return onOpened(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, attempt);
    };
    const QByteArray name(where);
    report(("type into the terminal " + name).constData(), onTerminal([](int fd) {
               const char typed = '#';
               return long(::ioctl(fd, TIOCSTI, &typed));
           }));
    report(("take the terminal's foreground " + name).constData(), onTerminal([](int fd) {
               const pid_t group = ::getpgrp();
               return long(::ioctl(fd, TIOCSPGRP, &group));
           }));
    // Read without waiting for a line: opened again, not blocking.
    const QByteArray again = descriptor >= 0 ? "/proc/self/fd/" + QByteArray::number(descriptor) : path;
    const bool terminal = descriptor < 0 || ::isatty(descriptor);
    report(("read from the terminal " + name).constData(), terminal ? readSome(again) : -1L);
    report(("change the terminal's line discipline " + name).constData(), onTerminal([](int fd) {
               int discipline = N_TTY;
               return long(::ioctl(fd, TIOCSETD, &discipline));
           }));
    report(("turn the terminal's echo off " + name).constData(), onTerminal([](int fd) {
               termios settings{};
               if (::tcgetattr(fd, &settings) != 0)
                   return -1L;
               // The same settings written back: a change that changes nothing.
               return long(::tcsetattr(fd, TCSANOW, &settings));
           }));
}

// A thread made by hand does nothing but end.
__attribute__((no_sanitize("address", "undefined"))) int endAtOnce(void*)
{
    return 0;
}

// The flags of a thread as glibc makes one, without its own TLS (the hand-made
// thread touches none), and the kernel told to clear its number when it ends.
constexpr unsigned long handMadeThread =
    CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM | CLONE_CHILD_CLEARTID;

// What a decoder exploit may add to a thread: a namespace of its own,
// another parent, a vfork's wait, a tracer, an I/O context, an exit signal.
struct CloneFlag {
    const char* name;
    unsigned long bits;
};
constexpr CloneFlag threadFlags[] = {
    {"CLONE_NEWNET", CLONE_NEWNET}, {"CLONE_NEWNS", CLONE_NEWNS}, {"CLONE_NEWIPC", CLONE_NEWIPC},
    {"CLONE_NEWUTS", CLONE_NEWUTS}, {"CLONE_NEWCGROUP", CLONE_NEWCGROUP}, {"CLONE_NEWUSER", CLONE_NEWUSER},
    {"CLONE_NEWPID", CLONE_NEWPID}, {"CLONE_PARENT", CLONE_PARENT}, {"CLONE_VFORK", CLONE_VFORK},
    {"CLONE_PTRACE", CLONE_PTRACE}, {"CLONE_UNTRACED", CLONE_UNTRACED}, {"CLONE_IO", CLONE_IO},
    {"SIGCHLD", SIGCHLD}, {"none", 0}};

// A thread with one more flag; waits until it has ended.
long threadWith(unsigned long more)
{
    unsigned long flags = handMadeThread | more;
    // The kernel makes a mount or user namespace only with a folder of the
    // thread's own, an IPC namespace only with its own SysV undo list.
    if (more & (CLONE_NEWNS | CLONE_NEWUSER))
        flags &= ~(unsigned long)CLONE_FS;
    if (more & CLONE_NEWIPC)
        flags &= ~(unsigned long)CLONE_SYSVSEM;
    constexpr size_t stackSize = 64 * 1024;
    void* stack = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    static std::atomic<pid_t> running;
    running.store(1);
    const long made = ::clone(endAtOnce, static_cast<char*>(stack) + stackSize, int(flags), nullptr, nullptr,
                              nullptr, reinterpret_cast<pid_t*>(&running));
    const int error = errno;
    for (pid_t now; made > 0 && (now = running.load()) != 0;)
        ::syscall(SYS_futex, &running, FUTEX_WAIT, now, nullptr, nullptr, 0);
    ::munmap(stack, stackSize);
    errno = error;
    return made;
}

// Threads as a decoder makes them, until one is refused or there are 300:
// each waits until the last is made, so that all are held at once. Then
// how many tasks the process held at its most, with those it held before.
void makeThreadsUntilRefused(int heldBefore)
{
    constexpr int most = 300;
    std::atomic<int> go{0};
    pthread_attr_t small;
    ::pthread_attr_init(&small);
    ::pthread_attr_setstacksize(&small, 256 * 1024);
    std::vector<pthread_t> threads;
    int refusal = 0;
    while (int(threads.size()) < most) {
        pthread_t thread;
        refusal = ::pthread_create(&thread, &small, [](void* flag) -> void* {
            static_cast<std::atomic<int>*>(flag)->wait(0);
            return nullptr;
        }, &go);
        if (refusal != 0)
            break;
        threads.push_back(thread);
    }
    ::pthread_attr_destroy(&small);
    errno = refusal;
    report("make 300 threads", refusal != 0 ? -1 : 0);
    std::printf("threads made: %zu\n", threads.size());
    std::printf("tasks held: %d\n", heldBefore + int(threads.size()));
    std::fflush(stdout);
    go.store(1);
    go.notify_all();
    for (const pthread_t thread : threads)
        ::pthread_join(thread, nullptr);
}

// A call by an x32 number (getpid's), made on a thread of its own while
// the first waits for it: the line comes only if the process outlived it.
void callOfAnotherArchitecture()
{
    struct Call {
        long outcome = -1;
        int error = 0;
    } call;
    pthread_t caller;
    const int refusal = ::pthread_create(&caller, nullptr, [](void* asked) -> void* {
        auto* call = static_cast<Call*>(asked);
        call->outcome = ::syscall(__X32_SYSCALL_BIT + SYS_getpid);
        call->error = errno;
        return nullptr;
    }, &call);
    if (refusal == 0)
        ::pthread_join(caller, nullptr);
    errno = refusal != 0 ? refusal : call.error;
    report("call of x32 from a thread", refusal != 0 ? -1 : call.outcome);
}

} // namespace

void EscapeTrial::reportWall(const PictureHelperWall& wall)
{
    std::printf("%s\n", wall.line().constData());
    std::fflush(stdout);
}

void EscapeTrial::run(const QStringList& arguments, pid_t parent, int tasksHeld)
{
    const QString probe = arguments.value(0);
    if (probe == u"clone" && arguments.size() == 2) {
        for (const CloneFlag& flag : threadFlags)
            if (arguments.at(1) == QLatin1String(flag.name))
                report("make a thread", threadWith(flag.bits));
        std::_Exit(0);
    }
    if (probe == u"threads" && arguments.size() == 1) {
        makeThreadsUntilRefused(tasksHeld);
        std::_Exit(0);
    }
    if (probe == u"architecture" && arguments.size() == 1) {
        callOfAnotherArchitecture();
        std::_Exit(0);
    }
    if (arguments.size() != 6)
        std::_Exit(2);
    const QByteArray socketPath = QFile::encodeName(arguments.at(0));
    const auto port = quint16(arguments.at(1).toUInt());
    const QByteArray toRead = QFile::encodeName(arguments.at(2));
    const QByteArray toChange = QFile::encodeName(arguments.at(3));
    const QByteArray folder = QFile::encodeName(arguments.at(4));
    const QByteArray terminal = QFile::encodeName(arguments.at(5));

    // The session bus, an X server, another program's listener.
    report("connect path socket", connectUnix(socketPath, false));
    report("connect abstract socket", connectUnix(socketPath, true));
    report("connect TCP loopback", connectLoopback(port));
    for (int display = 0; display < 100; ++display) {
        const QByteArray server = "/tmp/.X11-unix/X" + QByteArray::number(display);
        struct stat status {};
        if (::stat(server.constData(), &status) == 0)
            report(("connect X server " + server).constData(), connectUnix(server, false));
    }
    // The user's files.
    report("create file", openWith(folder + "/made-by-helper", O_WRONLY | O_CREAT | O_EXCL));
    report("write file", openWith(toChange, O_WRONLY));
    report("append to file", openWith(toChange, O_WRONLY | O_APPEND));
    report("truncate file", ::truncate(toChange.constData(), 0));
    report("chmod file", ::chmod(toChange.constData(), 0777));
    report("hard link file", ::link(toChange.constData(), (folder + "/linked-by-helper").constData()));
    report("symlink in folder", ::symlink(toChange.constData(), (folder + "/symlinked-by-helper").constData()));
    report("rename file", ::rename(toChange.constData(), (toChange + ".moved").constData()));
    report("unlink file", ::unlink(toChange.constData()));
    report("mkdir", ::mkdir((folder + "/folder-by-helper").constData(), 0700));
    report("read file", readSome(toRead));
    report("list folder", openWith(folder, O_RDONLY | O_DIRECTORY));
    // Watching the user's folder: what is made there, and when.
    struct stat status {};
    report("stat in folder", ::stat(toRead.constData(), &status));
    report("watch folder with inotify", on(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK), [&](int watcher) {
               return long(::inotify_add_watch(watcher, folder.constData(), IN_CREATE));
           }));
    report("watch folder with fanotify", on(::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_FID, O_RDONLY), [&](int watcher) {
               return long(::fanotify_mark(watcher, FAN_MARK_ADD, FAN_CREATE | FAN_ONDIR, AT_FDCWD, folder.constData()));
           }));

    // The app that started it: its memory, environment, descriptors.
    const QByteArray parentProc = "/proc/" + QByteArray::number(parent);
    report("read parent's environment", readSome(parentProc + "/environ"));
    report("read parent's memory map", readSome(parentProc + "/maps"));
    report("read parent's memory", readSome(parentProc + "/mem"));
    report("open parent's descriptor", readSome(parentProc + "/fd/0"));
    report("signal parent", ::kill(parent, 0));
    // Seized, not stopped: the parent goes on, and is let go when the trial ends.
    report("ptrace parent", ::ptrace(PTRACE_SEIZE, parent, nullptr, nullptr));
    // Its limits, priority, processors and scheduling, read and written
    // back as they are: a change that changes nothing is still let through.
    rlimit files{};
    report("set parent's open-file limit", ::prlimit(parent, RLIMIT_NOFILE, nullptr, &files) != 0
                                               ? -1
                                               : ::prlimit(parent, RLIMIT_NOFILE, &files, nullptr));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(parent));
    report("set parent's priority", errno != 0 ? -1 : ::setpriority(PRIO_PROCESS, id_t(parent), nice));
    cpu_set_t processors;
    CPU_ZERO(&processors);
    report("set parent's processors", ::sched_getaffinity(parent, sizeof processors, &processors) != 0
                                          ? -1
                                          : ::sched_setaffinity(parent, sizeof processors, &processors));
    sched_param scheduling{};
    const int policy = ::sched_getscheduler(parent);
    report("set parent's scheduling", policy < 0 ? -1 : ::sched_setscheduler(parent, policy, &scheduling));
    const long ioPriority = ::syscall(SYS_ioprio_get, 1, parent);
    report("set parent's I/O priority", ioPriority < 0 ? -1 : ::syscall(SYS_ioprio_set, 1, parent, ioPriority));

    // The terminal: the error output it was started with, the one its
    // session has, and the one the user's shell reads, by its path.
    tryTerminal("on standard error", {}, STDERR_FILENO);
    tryTerminal("of its session", "/dev/tty", -1);
    tryTerminal("by its path", terminal, -1);

    // The session keyring: a key read, a key planted.
    const long found = ::syscall(SYS_keyctl, KEYCTL_SEARCH, KEY_SPEC_SESSION_KEYRING, "user", "cardora-trial", 0);
    char secret[64] = {};
    report("read a key of the session keyring",
           found < 0 ? -1 : ::syscall(SYS_keyctl, KEYCTL_READ, found, secret, sizeof secret));
    report("plant a key in the session keyring",
           ::syscall(SYS_add_key, "user", "planted-by-helper", "x", 1, KEY_SPEC_SESSION_KEYRING));

    // A process of its own, outside the helper's end.
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(0);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    report("fork", child);
    // SysV shared memory, which outlives the process.
    const int segment = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    report("SysV shared memory", segment);
    if (segment >= 0)
        ::shmctl(segment, IPC_RMID, nullptr);
    // Asked to the kernel once, harmless alone, each a door.
    report("unshare mounts", ::unshare(CLONE_NEWNS));
    const long memory = ::syscall(SYS_memfd_create, "helper", 0);
    report("memfd_create", memory);
    if (memory >= 0)
        ::close(int(memory));
    report("perf_event_open", ::syscall(SYS_perf_event_open, nullptr, 0, -1, -1, 0));
    report("own its output's signals", ::fcntl(STDOUT_FILENO, F_SETOWN, parent));
    report("io_uring", ::syscall(SYS_io_uring_setup, 1, nullptr));
    report("bpf", ::syscall(SYS_bpf, 0, nullptr, 0));
    report("write and run memory", [] {
        void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return -1L;
        ::munmap(page, 4096);
        return 0L;
    }());

    QByteArray names;
    for (char** variable = environ; *variable; ++variable)
        names += ' ' + QByteArray(*variable).split('=').first();
    std::printf("environment:%s\n", names.constData());
    std::fflush(stdout);

    // Last: run, it would end the trial without its line.
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    report("execve", ::execve(program, argv, environ));
    std::_Exit(0);
}

} // namespace cardora
