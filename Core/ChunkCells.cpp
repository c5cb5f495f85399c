/*
 * Hands out chunk-sized pieces of large aligned blocks and takes them back, with one bit mask per
 * block recording which pieces are in use. One mutex guards the masks and the list of blocks with
 * room. Allocation takes from the last listed block and gets a new one only when the list is
 * empty; release finds the block from the address alone.
 */
#include "ChunkCells.h"

#include "SurfelInterface.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON_CELLS(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON_CELLS(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON_CELLS(p, n) ((void)(p), (void)(n))
#define UNPOISON_CELLS(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t cellBytes = ChunkCells::slotsPerChunk * sizeof(SurfelInterface);
constexpr std::uint32_t chunksPerBlock = std::uint32_t(ChunkCells::blockBytes / cellBytes);
// The mask of a block with no room, 0xFF for eight chunks. The bound below keeps the shift within
// 32 bits.
constexpr std::uint32_t full = (1u << chunksPerBlock) - 1;
static_assert(chunksPerBlock >= 1 && chunksPerBlock < 32);
// Aligning blocks to their size lets release find a block's start by clearing low address bits.
constexpr std::align_val_t blockAlignment{ChunkCells::blockBytes};

struct Pool
{
    std::mutex mutex;
    // Per block, by address: which of its chunks are taken, a bit each.
    std::unordered_map<std::uintptr_t, std::uint32_t> taken;
    // The blocks with room.
    std::vector<std::uintptr_t> withRoom;
};

// Never destroyed: collections that outlive others' statics still give their chunks back.
Pool& pool()
{
    static Pool* const instance = new Pool;
    return *instance;
}

std::uintptr_t newBlock()
{
    void* block = ::operator new(ChunkCells::blockBytes, blockAlignment);
#ifdef __linux__
    // Before any of it is touched, so that the first touch takes the huge page.
    madvise(block, ChunkCells::blockBytes, MADV_HUGEPAGE);
#endif
    // Under AddressSanitizer, cells stay poisoned unless allocated, so stray accesses are
    // reported.
    POISON_CELLS(block, ChunkCells::blockBytes);
    return reinterpret_cast<std::uintptr_t>(block);
}

} // namespace

void* ChunkCells::allocate()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (p.withRoom.empty()) {
        const std::uintptr_t block = newBlock();
        // A block must be in both containers or neither, so a failed insertion undoes the earlier
        // steps before rethrowing.
        try {
            p.taken.emplace(block, 0u);
        } catch (...) {
            ::operator delete(reinterpret_cast<void*>(block), blockAlignment);
            throw;
        }
        try {
            p.withRoom.push_back(block);
        } catch (...) {
            p.taken.erase(block);
            ::operator delete(reinterpret_cast<void*>(block), blockAlignment);
            throw;
        }
    }
    const std::uintptr_t block = p.withRoom.back();
    std::uint32_t& mask = p.taken.at(block);
    // The lowest free chunk: mask 0b1011 gives k = 2. Listed blocks are never full, so ~mask is
    // not zero, for which the builtin is undefined.
    const int k = __builtin_ctz(~mask);
    mask |= 1u << k;
    if (mask == full)
        p.withRoom.pop_back();
    void* cells = reinterpret_cast<void*>(block + std::uintptr_t(k) * cellBytes);
    UNPOISON_CELLS(cells, cellBytes);
    return cells;
}

void ChunkCells::release(void* cells)
{
    if (!cells)
        return;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(cells);
    const std::uintptr_t block = address & ~std::uintptr_t(blockBytes - 1);
    const std::uint32_t k = std::uint32_t((address - block) / cellBytes);
    // Poisoned while the chunk's bit is still set: once it is cleared, another thread could own
    // these cells.
    POISON_CELLS(cells, cellBytes);
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    std::uint32_t& mask = p.taken.at(block);
    // Noted before the bit is cleared, because a full block is not in withRoom and must be listed
    // again.
    const bool wasFull = mask == full;
    mask &= ~(1u << k);
    if (mask == 0) {
        // This ends the life of what mask refers to, so mask must not be read afterwards.
        p.taken.erase(block);
        if (!wasFull)
            std::erase(p.withRoom, block);
        UNPOISON_CELLS(reinterpret_cast<void*>(block), blockBytes);
        ::operator delete(reinterpret_cast<void*>(block), blockAlignment);
    } else if (wasFull) {
        // Should the list not grow, the block's room is merely not used again.
        try {
            p.withRoom.push_back(block);
        } catch (...) {
        }
    }
}

std::size_t ChunkCells::roomLeft()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    std::size_t room = 0;
    // Full blocks are not listed and would add nothing. With eight chunks a block, a mask of 0b111
    // adds 8 - 3 = 5.
    for (const std::uintptr_t block : p.withRoom)
        room += std::size_t(chunksPerBlock) - std::size_t(__builtin_popcount(p.taken.at(block)));
    return room;
}
