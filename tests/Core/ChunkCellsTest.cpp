/*
 * Checks how chunk storage is packed into blocks by allocating one chunk more than a block holds.
 * It first takes the room that already exists, so that counts and block borders start from a known
 * point, and gives it back last.
 */
#include "ChunkCells.h"
#include "SurfelInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t cellBytes = ChunkCells::slotsPerChunk * sizeof(SurfelInterface);

std::uintptr_t blockOf(const void* cells)
{
    // Clearing the low bits yields the block's start only while blockBytes is a power of two and
    // blocks are aligned to their own size.
    return reinterpret_cast<std::uintptr_t>(cells) & ~std::uintptr_t(ChunkCells::blockBytes - 1);
}

} // namespace

// Chunks share blocks of one huge page without overlapping, each wholly inside its block, and a
// block's room is counted until its last chunk goes.
TEST(ChunkCells, ChunksShareHugePageBlocksWithoutOverlapping)
{
    const std::size_t chunksPerBlock = ChunkCells::blockBytes / cellBytes;
    ASSERT_GE(chunksPerBlock, 2u);
    std::vector<void*> roomBefore;
    for (std::size_t n = ChunkCells::roomLeft(); n > 0; --n)
        roomBefore.push_back(ChunkCells::allocate());
    ASSERT_EQ(ChunkCells::roomLeft(), 0u);

    std::vector<void*> cells;
    for (std::size_t k = 0; k < chunksPerBlock + 1; ++k) {
        cells.push_back(ChunkCells::allocate());
        // Each chunk is filled with its own index, so an overlapping later write would show in the
        // last byte read below.
        std::memset(cells.back(), int(k), cellBytes);
    }
    // The first block is full and the second holds one chunk, so chunksPerBlock - 1 places remain.
    EXPECT_EQ(ChunkCells::roomLeft(), chunksPerBlock - 1);
    std::vector<std::uintptr_t> starts;
    for (void* c : cells) {
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(c);
        EXPECT_EQ(start % 64, 0u);
        EXPECT_LE(start + cellBytes, blockOf(c) + ChunkCells::blockBytes);
        starts.push_back(start);
    }
    std::sort(starts.begin(), starts.end());
    for (std::size_t k = 1; k < starts.size(); ++k)
        EXPECT_GE(starts[k] - starts[k - 1], cellBytes);
    EXPECT_EQ(blockOf(cells[0]), blockOf(cells[chunksPerBlock - 1]));
    EXPECT_NE(blockOf(cells[0]), blockOf(cells[chunksPerBlock]));
    for (std::size_t k = 0; k < cells.size(); ++k)
        EXPECT_EQ(static_cast<const unsigned char*>(cells[k])[cellBytes - 1], k) << "chunk " << k;

    // A full block gets room again; an emptied one goes, with its room.
    ChunkCells::release(cells[0]);
    EXPECT_EQ(ChunkCells::roomLeft(), chunksPerBlock);
    ChunkCells::release(cells[chunksPerBlock]);
    // The emptied second block took its places along; the one left is that of cells[0].
    EXPECT_EQ(ChunkCells::roomLeft(), 1u);
    for (std::size_t k = 1; k < chunksPerBlock; ++k)
        ChunkCells::release(cells[k]);
    EXPECT_EQ(ChunkCells::roomLeft(), 0u);
    for (void* c : roomBefore)
        ChunkCells::release(c);
}
