#include "MemoryInfo.h"

#include <cstdio>
#include <limits>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
// "MemAvailable" counts what can be reclaimed too (caches), unlike sysinfo's free memory.
std::size_t systemAvailableBytes()
{
    if (std::FILE* file = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kibibytes = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, file))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kibibytes) == 1;
        std::fclose(file);
        if (found)
            return std::size_t(kibibytes) * 1024u;
    }
    struct sysinfo info {};
    if (sysinfo(&info) == 0)
        return std::size_t(info.freeram + info.bufferram) * info.mem_unit;
    return std::numeric_limits<std::size_t>::max();
}

std::size_t addressSpaceLeft()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    unsigned long long pages = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(file);
    }
    const unsigned long long used = pages * (unsigned long long)sysconf(_SC_PAGESIZE);
    return used < limit.rlim_cur ? std::size_t(limit.rlim_cur - used) : 0;
}
#endif

} // namespace

std::size_t MemoryInfo::getAvailableBytes()
{
#if defined(__linux__)
    const std::size_t system = systemAvailableBytes();
    const std::size_t process = addressSpaceLeft();
    return system < process ? system : process;
#else
    return std::numeric_limits<std::size_t>::max();
#endif
}
