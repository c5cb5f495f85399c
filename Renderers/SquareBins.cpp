/*
 * Fills per-band lists from one pool of blocks; reset must precede add, as it sizes the lists and
 * makes the pool's blocks available for reuse.
 */
#include "SquareBins.h"

#include <new>

SquareBins::~SquareBins() = default;

void SquareBins::FreeBlock::operator()(ScreenSquare* block) const
{
    ::operator delete[](block, std::align_val_t(blockBytes));
}

void SquareBins::reset(int nOfBands, int frameWidth)
{
    // Null passes append's alignment test as full, so a band's first square starts a block.
    next.assign(std::size_t(nOfBands), nullptr);
    width = std::uint32_t(frameWidth);
    nOfBlocksUsed = 0;
}

// Most squares lie in one band only, so the next band is a branch.
void SquareBins::add(const ScreenSquare* first, const ScreenSquare* last)
{
    for (const ScreenSquare* square = first; square != last; ++square) {
        append(square->getBand(), *square);
        if (square->shape & ScreenSquare::reachesNextBand)
            append(square->getBand() + 1, square->getPartInNextBand(width));
    }
}

ScreenSquare* SquareBins::startBlock(const ScreenSquare* end)
{
    if (nOfBlocksUsed == pool.size())
        pool.emplace_back(static_cast<ScreenSquare*>(::operator new[](blockBytes, std::align_val_t(blockBytes))));
    ScreenSquare* block = pool[nOfBlocksUsed++].get();
    // Storing the previous block's end gives forEachRun both its run's limit and, by masking, its
    // start.
    std::memcpy(static_cast<void*>(block), &end, sizeof end);
    return block + 1;
}
