#pragma once

#include <cstddef>

// How much memory a load may still take. Linux promises memory it may not have and takes it back
// by ending the process, so a file too large for this machine must be refused before the memory is
// touched: with a message, instead of the editor vanishing with the user's work.
class MemoryBudget
{
public:
    // What loading one point takes at its peak: the reader's arrays, the estimation's tables and
    // the object's surfel.
    static constexpr std::size_t bytesPerLoadedPoint = 400;

    // Bytes the process can still take: the system's available memory, within the limits of the
    // process (ulimit -v) and of its control group (a container's memory limit).
    static std::size_t available();

    // Throws std::bad_alloc when more than is available is asked for.
    static void require(std::size_t bytes);
    static void requireForPoints(std::size_t nOfPoints);
};
