#pragma once

#include "ScreenSquare.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// One thread's squares of a frame, by band of rows (ScreenSquare::bandHeight): a square goes to
// the list of its band, and its part in the next band, if any, to that band's list. Lists grow
// in blocks that are kept from frame to frame. A block is aligned to its size, so that a list's
// write position tells when its block is full; its first slot links to the list's previous
// block.
class SquareBins
{
public:
    SquareBins() = default;
    ~SquareBins();
    SquareBins(const SquareBins&) = delete;
    SquareBins& operator=(const SquareBins&) = delete;

    // Empties the lists, for a frame of that many bands, width pixels wide.
    void reset(int nOfBands, int width);
    // Adds the squares [first, last), which lie in the frame.
    void add(const ScreenSquare* first, const ScreenSquare* last);

    bool isEmpty(int band) const { return std::size_t(band) >= next.size() || !next[std::size_t(band)]; }
    // Calls f(first, last) for runs [first, last) of the squares in band.
    template <class F>
    void forEachRun(int band, F&& f) const
    {
        if (std::size_t(band) >= next.size())
            return;
        const ScreenSquare* end = next[std::size_t(band)];
        while (end) {
            const ScreenSquare* block = blockOf(end - 1);
            const ScreenSquare* previous;
            std::memcpy(&previous, static_cast<const void*>(block), sizeof previous);
            // The previous block lies elsewhere: its first lines are fetched while this one is read.
            if (previous)
                for (std::size_t offset = 0; offset < prefetchedBytes; offset += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(blockOf(previous - 1)) + offset);
            f(block + 1, end);
            end = previous;
        }
    }

private:
    static constexpr std::size_t blockBytes = 4096;
    static constexpr std::size_t prefetchedBytes = 512;

    static bool isFull(const ScreenSquare* position)
    {
        return (reinterpret_cast<std::uintptr_t>(position) & (blockBytes - 1)) == 0;
    }
    static const ScreenSquare* blockOf(const ScreenSquare* square)
    {
        return reinterpret_cast<const ScreenSquare*>(reinterpret_cast<std::uintptr_t>(square) & ~(blockBytes - 1));
    }
    void append(std::uint32_t band, const ScreenSquare& square)
    {
        ScreenSquare* position = next[band];
        if (isFull(position))
            position = startBlock(position);
        // The lines a list is about to write are fetched ahead, while the squares before them are
        // written.
        __builtin_prefetch(position + 8, 1);
        *position = square;
        next[band] = position + 1;
    }
    // A block after the one whose end is end (null for none); returns its first free slot.
    ScreenSquare* startBlock(const ScreenSquare* end);

    struct FreeBlock
    {
        void operator()(ScreenSquare* block) const;
    };
    // Per band, where its next square goes (null while it has no block).
    std::vector<ScreenSquare*> next;
    std::uint32_t width = 0;
    std::vector<std::unique_ptr<ScreenSquare[], FreeBlock>> pool;
    std::size_t nOfBlocksUsed = 0;
};
