#pragma once

#include <cstddef>

// The memory of the chunks' surfels (SurfelCollection), taken from blocks of one huge page: 2 MB,
// aligned to their size, eight chunks a block, which the kernel is asked to back with a huge page.
// Surfels read out of order (a frame's level of detail, the samples that choose it) then seldom
// miss the address translation caches, as they did in 4 KB pages of about 68 surfels. A block goes
// back to the system with its last chunk. Safe to call from several threads.
class ChunkCells
{
public:
    static constexpr std::size_t blockBytes = std::size_t(2) << 20;
    // Surfels a chunk holds (SurfelCollection::chunkCapacity).
    static constexpr std::size_t slotsPerChunk = 4096;

    // Room for one chunk's surfels, not constructed; throws std::bad_alloc when memory runs out,
    // as a block is needed and none can be had.
    static void* allocate();
    // Room that allocate gave, its surfels destroyed.
    static void release(void* cells);
    // How many chunks the blocks taken so far still have room for: allocating that many more needs
    // no new memory.
    static std::size_t roomLeft();
};
