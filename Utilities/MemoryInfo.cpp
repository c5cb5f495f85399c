#include "MemoryInfo.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

#if defined(__linux__)
// The "MemAvailable" line of /proc/meminfo: free memory plus what the system can reclaim.
std::size_t systemAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::size_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:")
            return kilobytes * 1024;
    // Without that line, counts the free pages alone; sysconf answers -1 on failure.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) : unlimited;
}

std::size_t readNumber(const std::string& path)
{
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text == "max")
        return unlimited;
    // stoull throws on text that is not a number and on one too large for its type.
    try {
        return std::size_t(std::stoull(text));
    } catch (...) {
        return unlimited;
    }
}

const std::string groupRoot = "/sys/fs/cgroup";

// Calls f(folder) for the process's control group (cgroup v2) and every group above it: a
// container or a service may be limited on a group above the process's own.
template <class F>
void forEachGroup(F&& f)
{
    std::ifstream cgroup("/proc/self/cgroup");
    std::string line;
    while (std::getline(cgroup, line)) {
        if (line.rfind("0::", 0) != 0)
            continue;
        for (std::string folder = groupRoot + line.substr(3); folder.size() > groupRoot.size();
             folder.erase(folder.find_last_of('/')))
            f(folder);
        return;
    }
}

// What the control groups still allow: a container's memory limit.
std::size_t groupAvailable()
{
    std::size_t available = unlimited;
    forEachGroup([&](const std::string& folder) {
        const std::size_t limit = readNumber(folder + "/memory.max");
        const std::size_t used = readNumber(folder + "/memory.current");
        if (limit != unlimited && used != unlimited)
            available = std::min(available, limit > used ? limit - used : 0);
    });
    return available;
}

std::size_t groupLimit()
{
    std::size_t limit = unlimited;
    forEachGroup([&](const std::string& folder) { limit = std::min(limit, readNumber(folder + "/memory.max")); });
    return limit;
}

std::size_t systemTotal()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) : 0;
}

// The room left under the process's address space limit (ulimit -v).
std::size_t addressSpaceAvailable()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return unlimited;
    // The first field of statm is the total virtual size in pages, the quantity that RLIMIT_AS
    // bounds.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages))
        return unlimited;
    const std::size_t used = pages * std::size_t(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? std::size_t(limit.rlim_cur) - used : 0;
}
#endif

} // namespace

std::size_t MemoryInfo::getAvailableBytes()
{
#if defined(__linux__)
    return std::min({systemAvailable(), groupAvailable(), addressSpaceAvailable()});
#else
    return unlimited;
#endif
}

std::size_t MemoryInfo::getTotalBytes()
{
#if defined(__linux__)
    const std::size_t total = systemTotal();
    return total == 0 ? 0 : std::min(total, groupLimit());
#else
    return 0;
#endif
}
