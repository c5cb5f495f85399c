#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

// Pushes out of the caches whatever a pass left there, by reading a buffer twice the size of the
// last-level cache on all the cores the benchmark may use, so that the next pass starts from
// memory, as a step and its undo do in the editor, seconds and other work apart. The size is the
// larger of the system's figure and 32 MB: on a virtual machine lscpu may list one complex's cache
// while the cores run on several.
class CacheFlush
{
public:
    CacheFlush() : bytes(2 * std::max<std::size_t>(lastLevelBytes(), std::size_t(32) << 20)),
                   buffer(new unsigned char[bytes])
    {
        std::memset(buffer.get(), 1, bytes);
    }

    // Between PauseTiming and ResumeTiming.
    void operator()() const
    {
        constexpr std::size_t line = 64;
        const unsigned char* data = buffer.get();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bytes / line, 4096),
                          [data](const tbb::blocked_range<std::size_t>& range) {
                              unsigned sum = 0;
                              for (std::size_t i = range.begin(); i < range.end(); ++i)
                                  sum += data[i * line];
                              benchmark::DoNotOptimize(sum);
                          });
    }

private:
    static std::size_t lastLevelBytes()
    {
#if defined(_SC_LEVEL3_CACHE_SIZE)
        const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
        return l3 > 0 ? std::size_t(l3) : 0;
#else
        return 0;
#endif
    }

    std::size_t bytes;
    std::unique_ptr<unsigned char[]> buffer;
};
