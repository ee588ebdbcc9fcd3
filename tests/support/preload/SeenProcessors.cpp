// Preloaded into a program (LD_PRELOAD) to make it see the number of
// processors CARDORA_TEST_PROCESSORS names: what Qt and the program ask of
// their processors (sched_getaffinity, get_nprocs, sysconf) answers so many.
// glibc's own count inside malloc is not asked through these and stays the
// machine's. Without the variable every call goes to libc.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

int seen()
{
    const char* value = std::getenv("CARDORA_TEST_PROCESSORS");
    const long count = value ? std::strtol(value, nullptr, 10) : 0;
    return count > 0 && count <= CPU_SETSIZE ? int(count) : 0;
}

template<typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set) noexcept
{
    const int count = seen();
    if (count == 0 || (pid != 0 && pid != ::getpid())) {
        static const auto real = next<int (*)(pid_t, size_t, cpu_set_t*)>("sched_getaffinity");
        return real(pid, size, set);
    }
    if (size * 8 < size_t(count)) {
        errno = EINVAL;
        return -1;
    }
    CPU_ZERO_S(size, set);
    for (int processor = 0; processor < count; ++processor)
        CPU_SET_S(size_t(processor), size, set);
    return 0;
}

__attribute__((visibility("default"))) int get_nprocs() noexcept
{
    static const auto real = next<int (*)()>("get_nprocs");
    const int count = seen();
    return count > 0 ? count : real();
}

__attribute__((visibility("default"))) int get_nprocs_conf() noexcept
{
    static const auto real = next<int (*)()>("get_nprocs_conf");
    const int count = seen();
    return count > 0 ? count : real();
}

__attribute__((visibility("default"))) long sysconf(int name) noexcept
{
    static const auto real = next<long (*)(int)>("sysconf");
    const int count = seen();
    if (count > 0 && (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF))
        return count;
    return real(name);
}

} // extern "C"
