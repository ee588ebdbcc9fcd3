#include "FileSystemView.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cardora {

namespace {

// The kernel's rule set as it grew: file rights, then TCP, then scopes. A
// larger struct than the kernel knows is taken when its tail is zero.
struct RulesetAttributes {
    std::uint64_t handledFileAccess = 0;
    std::uint64_t handledNetAccess = 0;
    std::uint64_t scoped = 0;
};

// Rights and scopes of later versions than the headers we build with.
constexpr std::uint64_t accessTruncate = 1ULL << 14;    // version 3
constexpr std::uint64_t accessIoctlDevice = 1ULL << 15; // version 5
constexpr std::uint64_t netBindTcp = 1ULL << 0;         // version 4
constexpr std::uint64_t netConnectTcp = 1ULL << 1;
constexpr std::uint64_t scopeAbstractSocket = 1ULL << 0; // version 6
constexpr std::uint64_t scopeSignal = 1ULL << 1;

std::uint64_t handledFileAccess(int version)
{
    // Version 1: executing, reading, and every way to write or make a file.
    std::uint64_t access = (1ULL << 13) - 1;
    if (version >= 2)
        access |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3)
        access |= accessTruncate;
    if (version >= 5)
        access |= accessIoctlDevice;
    return access;
}

constexpr std::uint64_t readAccess = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;
constexpr std::uint64_t fileOnlyAccess = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE;

// One path readable; a path that is not there is skipped.
bool allowReading(int ruleset, const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat status {};
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    landlock_path_beneath_attr rule{};
    rule.allowed_access = folder ? readAccess : fileOnlyAccess;
    rule.parent_fd = fd;
    const bool added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    ::close(fd);
    return added;
}

} // namespace

int FileSystemView::restrictTo(const QByteArrayList& readable)
{
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1)
        return 0;
    RulesetAttributes attributes;
    attributes.handledFileAccess = handledFileAccess(int(version));
    // No TCP port is allowed: no rule of that kind follows.
    if (version >= 4)
        attributes.handledNetAccess = netBindTcp | netConnectTcp;
    if (version >= 6)
        attributes.scoped = scopeAbstractSocket | scopeSignal;
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        return 0;
    bool built = true;
    for (const QByteArray& path : readable)
        built = built && allowReading(ruleset, path);
    // Landlock asks for no new privileges, which the helper has set.
    const bool restricted = built && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                         && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return restricted ? int(version) : 0;
}

QByteArrayList FileSystemView::decodingPaths()
{
    QByteArrayList paths{"/usr", "/etc/fonts", "/etc/ld.so.cache", "/var/cache/fontconfig",
                         "/dev/null", "/dev/urandom", "/proc/self"};
    // Fontconfig's own cache, where it keeps one.
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.isEmpty())
        paths.append(cache + "/fontconfig");
    else if (const QByteArray home = qgetenv("HOME"); !home.isEmpty())
        paths.append(home + "/.cache/fontconfig");
    return paths;
}

} // namespace cardora
