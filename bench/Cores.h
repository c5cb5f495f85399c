#pragma once

#include <tbb/task_arena.h>

#include <sys/resource.h>

#include <cstddef>

// Benchmarks of parallel passes run them on one core (argument 1) or on all the cores this process
// may use (argument 0: as many as taskset allows), so that one run measures both.
constexpr int allCores = 0;

template <class Body>
void onCores(long cores, Body&& body)
{
    tbb::task_arena arena(cores == allCores ? int(tbb::task_arena::automatic) : int(cores));
    arena.execute(body);
}

// The most memory this process has held resident so far.
inline std::size_t peakResidentBytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return std::size_t(usage.ru_maxrss) * 1024u;
}
