#include "SquareBins.h"

#include "PointProjector.h"

#include <new>

// A square is at most 2 * maximumHalfSize + 1 rows high, so it reaches into one band or two.
static_assert(2 * int(PointProjector::maximumHalfSize) + 1 <= SquareBins::bandHeight);

SquareBins::~SquareBins() = default;

void SquareBins::FreeBlock::operator()(ScreenSquare* block) const
{
    ::operator delete[](block, std::align_val_t(blockBytes));
}

void SquareBins::reset(int bands)
{
    nOfBands = std::size_t(bands);
    next.assign(2 * nOfBands, nullptr);
    nOfBlocksUsed = 0;
}

// Most squares reach into one band only, so the second list is a branch.
void SquareBins::add(const ScreenSquare* first, const ScreenSquare* last)
{
    ScreenSquare** starting = next.data();
    ScreenSquare** fromAbove = starting + nOfBands;
    for (const ScreenSquare* square = first; square != last; ++square) {
        const unsigned top = unsigned(square->y0) / bandHeight, bottom = unsigned(square->y1) / bandHeight;
        append(starting[top], *square);
        if (bottom != top)
            append(fromAbove[bottom], *square);
    }
}

ScreenSquare* SquareBins::startBlock(const ScreenSquare* end)
{
    if (nOfBlocksUsed == pool.size())
        pool.emplace_back(static_cast<ScreenSquare*>(::operator new[](blockBytes, std::align_val_t(blockBytes))));
    ScreenSquare* block = pool[nOfBlocksUsed++].get();
    std::memcpy(static_cast<void*>(block), &end, sizeof end);
    return block + 1;
}
