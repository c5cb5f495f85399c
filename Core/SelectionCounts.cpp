// oneTBB before Qt: its functions named emit must not meet Qt's keyword macro.
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "SelectionCounts.h"

#include "SurfelCollection.h"

namespace {

// Counts, per mask of flags, the live surfels that are no zombies and carry any of its bits.
template <std::size_t n>
struct FlagTally
{
    std::size_t counts[n] = {};
};

template <std::size_t n>
FlagTally<n> tally(const SurfelCollection& collection, const std::uint32_t (&flags)[n])
{
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, collection.getNofChunks()), FlagTally<n>(),
        [&](const tbb::blocked_range<std::size_t>& chunks, FlagTally<n> sum) {
            for (std::size_t c = chunks.begin(); c < chunks.end(); ++c) {
                const SurfelCollection::Chunk chunk = collection.getChunk(c);
                for (std::uint32_t i = 0; i < chunk.size; ++i) {
                    // A slot that is not live holds no surfel: not even its flags are read.
                    if (!chunk.live[i])
                        continue;
                    const std::uint32_t bits = chunk.surfels[i].getFlags();
                    if (bits & SurfelInterface::ZOMBIE)
                        continue;
                    for (std::size_t f = 0; f < n; ++f)
                        sum.counts[f] += (bits & flags[f]) ? 1 : 0;
                }
            }
            return sum;
        },
        [](FlagTally<n> a, const FlagTally<n>& b) {
            for (std::size_t f = 0; f < n; ++f)
                a.counts[f] += b.counts[f];
            return a;
        });
}

} // namespace

SelectionCounts SelectionCounts::of(const SurfelCollection& collection)
{
    const FlagTally<3> sums = tally(collection, flags);
    SelectionCounts counts;
    for (std::size_t f = 0; f < 3; ++f)
        counts.inSelection[f] = sums.counts[f];
    return counts;
}

std::size_t SelectionCounts::withFlag(const SurfelCollection& collection, std::uint32_t flag)
{
    const std::uint32_t one[1] = {flag};
    return tally(collection, one).counts[0];
}
