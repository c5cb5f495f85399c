/*
 * Turns a request for more than the memory available at this moment into std::bad_alloc; nothing
 * is reserved, so two requests in a row are each measured alone.
 */
#include "MemoryBudget.h"

#include "MemoryInfo.h"

#include <limits>
#include <new>

namespace {

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

} // namespace

std::size_t MemoryBudget::available()
{
    return MemoryInfo::getAvailableBytes();
}

void MemoryBudget::require(std::size_t bytes)
{
    if (bytes > available())
        throw std::bad_alloc();
}

void MemoryBudget::requireForPoints(std::size_t nOfPoints)
{
    // Compared by division, because the product could wrap around to a small number and pass.
    if (nOfPoints > unlimited / bytesPerLoadedPoint)
        throw std::bad_alloc();
    require(nOfPoints * bytesPerLoadedPoint);
}
