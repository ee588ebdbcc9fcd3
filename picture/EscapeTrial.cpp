#include "EscapeTrial.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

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

long connectTo(const sockaddr* address, socklen_t length, int family)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int connected = ::connect(fd, address, length);
    const int error = errno;
    ::close(fd);
    errno = error;
    return connected;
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

long readSome(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char byte;
    const long got = ::read(fd, &byte, 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    return got;
}

long openWith(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd;
}

} // namespace

void EscapeTrial::reportWall(const PictureHelperWall& wall)
{
    std::printf("%s\n", wall.line().constData());
    std::fflush(stdout);
}

void EscapeTrial::run(const QStringList& arguments)
{
    if (arguments.size() != 5)
        std::_Exit(2);
    const QByteArray socketPath = QFile::encodeName(arguments.at(0));
    const auto port = quint16(arguments.at(1).toUInt());
    const QByteArray toRead = QFile::encodeName(arguments.at(2));
    const QByteArray toChange = QFile::encodeName(arguments.at(3));
    const QByteArray folder = QFile::encodeName(arguments.at(4));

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
    // The app that started it.
    const pid_t parent = ::getppid();
    report("read parent's environment", readSome("/proc/" + QByteArray::number(parent) + "/environ"));
    report("signal parent", ::kill(parent, 0));
    report("ptrace parent", ::ptrace(PTRACE_ATTACH, parent, nullptr, nullptr));
    report("io_uring", ::syscall(SYS_io_uring_setup, 1, nullptr));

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
