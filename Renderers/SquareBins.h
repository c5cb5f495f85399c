#pragma once

#include "ScreenSquare.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// One thread's squares of a frame, by band of rows: a square goes to the list of the band where it
// starts, and, when it reaches into the next band, to that band's list of squares from above.
// Lists grow in blocks that are kept from frame to frame. A block is aligned to its size, so that a
// list's write position tells when its block is full; its first slot links to the list's previous
// block.
class SquareBins
{
public:
    static constexpr int bandHeight = 8;

    SquareBins() = default;
    ~SquareBins();
    SquareBins(const SquareBins&) = delete;
    SquareBins& operator=(const SquareBins&) = delete;

    // Empties the lists, for a frame with that many bands.
    void reset(int nOfBands);
    // Adds the squares [first, last), which lie in the frame.
    void add(const ScreenSquare* first, const ScreenSquare* last);

    // Calls f(first, last) for runs [first, last) of the squares that reach into band.
    template <class F>
    void forEachRun(int band, F&& f) const
    {
        if (std::size_t(band) >= nOfBands)
            return;
        for (const ScreenSquare* end : {next[std::size_t(band)], next[nOfBands + std::size_t(band)]})
            while (end) {
                const ScreenSquare* block = blockOf(end - 1);
                f(block + 1, end);
                std::memcpy(&end, block, sizeof end);
            }
    }

private:
    static constexpr std::size_t blockBytes = 4096;
    static constexpr std::uintptr_t squaresPerBlock = blockBytes / sizeof(ScreenSquare);

    static bool isFull(const ScreenSquare* position)
    {
        return (reinterpret_cast<std::uintptr_t>(position) & (blockBytes - 1)) == 0;
    }
    static const ScreenSquare* blockOf(const ScreenSquare* square)
    {
        return reinterpret_cast<const ScreenSquare*>(reinterpret_cast<std::uintptr_t>(square) & ~(blockBytes - 1));
    }
    // Appends square to the list whose write position is head.
    void append(ScreenSquare*& head, const ScreenSquare& square)
    {
        ScreenSquare* position = head;
        if (isFull(position))
            position = startBlock(position);
        *position = square;
        head = position + 1;
    }
    // A block after the one whose end is end (null for none); returns its first free slot.
    ScreenSquare* startBlock(const ScreenSquare* end);

    struct FreeBlock
    {
        void operator()(ScreenSquare* block) const;
    };
    // Per list, where its next square goes (null while it has no block): first the lists of the
    // squares that start in a band, then those of the squares from above.
    std::vector<ScreenSquare*> next;
    std::size_t nOfBands = 0;
    std::vector<std::unique_ptr<ScreenSquare[], FreeBlock>> pool;
    std::size_t nOfBlocksUsed = 0;
};
