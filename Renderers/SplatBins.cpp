#include "SplatBins.h"

#include "RenderCamera.h"
#include "SurfelCollection.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

namespace {

// Enough slices to keep every core busy, small enough that a slice's splats stay in the cache while
// they are sorted, large enough that a tile's walk over the slices stays short.
constexpr std::size_t slicesForParallelism = 64;
constexpr std::size_t minimumSlotsPerSlice = 512;
constexpr std::size_t maximumSlotsPerSlice = 4096;
// Slots projected at a time, before their splats are counted per tile.
constexpr std::uint32_t countingBatch = 64;

} // namespace

// Per thread: the splats of the slice it projects, in surfel order, and room after them.
struct SplatBins::Scratch
{
    tbb::enumerable_thread_specific<std::vector<ScreenSplat>> projected;
};

SplatBins::SplatBins() : scratch(std::make_unique<Scratch>()) {}

SplatBins::~SplatBins() = default;

void SplatBins::reset(int width, int height, SplatProjector::Colour splatColour)
{
    releaseUnused();
    nOfTilesX = (std::max(width, 0) + tileWidth - 1) / tileWidth;
    nOfTilesY = (std::max(height, 0) + tileHeight - 1) / tileHeight;
    nOfSlices = 0;
    colour = splatColour;
}

// Memory the last frame did not need goes: a smaller model or a view with fewer splats does not keep
// what a larger one took.
void SplatBins::releaseUnused()
{
    slices.resize(std::min(slices.size(), nOfSlices));
    for (const std::unique_ptr<Slice>& slice : slices)
        if (slice->byTile.capacity() > 2 * slice->byTile.size() + 256)
            slice->byTile.shrink_to_fit();
}

std::size_t SplatBins::add(const RenderCamera& camera, const SurfelCollection& surfels)
{
    levels.choose(camera, surfels);
    std::vector<std::size_t> keptStart(surfels.getNofChunks() + 1, 0);
    for (std::size_t c = 0; c < surfels.getNofChunks(); ++c)
        keptStart[c + 1] = keptStart[c] + levels.getNofKept(c, surfels.getChunk(c).size);
    const std::size_t nOfKept = keptStart.back();
    if (nOfKept == 0)
        return 0;
    const std::size_t slotsPerSlice =
        std::clamp(nOfKept / slicesForParallelism, minimumSlotsPerSlice, maximumSlotsPerSlice);
    const std::size_t n = (nOfKept + slotsPerSlice - 1) / slotsPerSlice;
    const std::size_t first = nOfSlices;
    nOfSlices += n;
    while (slices.size() < nOfSlices)
        slices.push_back(std::make_unique<Slice>());
    const SplatProjector projector(camera, colour);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            std::vector<ScreenSplat>& projected = scratch->projected.local();
            const std::size_t nOfSplats = project(projected, projector, surfels, keptStart, nOfKept * i / n,
                                                  nOfKept * (i + 1) / n, *slices[first + i]);
            sortByTile(projected.data(), nOfSplats, *slices[first + i]);
        }
    });
    return nOfKept;
}

// Counts each batch's splats per tile while they are still in the cache. Drawn slot k of a chunk is
// its slot k at stride 1, else DetailLevels::scatteredSlot of block k.
std::size_t SplatBins::project(std::vector<ScreenSplat>& splats, const SplatProjector& projector,
                               const SurfelCollection& surfels, const std::vector<std::size_t>& keptStart,
                               std::size_t begin, std::size_t end, Slice& slice) const
{
    // Room for every slot drawn and what the projector writes past the last; kept, and only ever
    // written before it is read.
    if (splats.size() < end - begin + SplatProjector::roomPastEnd)
        splats.resize(end - begin + SplatProjector::roomPastEnd);
    std::size_t n = 0;
    slice.tileStart.assign(std::size_t(getNofTiles()) + 1, 0);
    std::size_t c = std::size_t(std::upper_bound(keptStart.begin(), keptStart.end(), begin) - keptStart.begin()) - 1;
    for (std::size_t kept = begin; kept < end; ++c) {
        const SurfelCollection::Chunk chunk = surfels.getChunk(c);
        const std::uint32_t stride = levels.getStride(c);
        const std::uint32_t stop = std::uint32_t(std::min(end, keptStart[c + 1]) - keptStart[c]);
        for (std::uint32_t i = std::uint32_t(kept - keptStart[c]); i < stop; i += countingBatch) {
            const std::size_t counted = n;
            const std::uint32_t batchEnd = std::min(stop, i + countingBatch);
            std::uint16_t listed[countingBatch];
            SplatProjector::Slots drawn{i, batchEnd};
            if (stride > 1) {
                DetailLevels::listScatteredSlots(c, stride, i, batchEnd - i, listed);
                drawn = SplatProjector::Slots{0, 0, listed, batchEnd - i, stride};
            }
            n += projector.project(chunk, drawn, splats.data() + n);
            for (std::size_t k = counted; k < n; ++k)
                forEachTileOf(splats[k], [&](std::size_t tile) { ++slice.tileStart[tile + 1]; });
        }
        kept = keptStart[c] + stop;
    }
    return n;
}

namespace {

// The copies go past the cache: there are more of them than it holds, and the tiles read them only
// after every slice is sorted. A line written whole this way is not read from memory first.
inline void copyPastTheCache(const ScreenSplat& from, ScreenSplat& to)
{
#if defined(__SSE2__)
    const __m128i* source = reinterpret_cast<const __m128i*>(&from);
    __m128i* target = reinterpret_cast<__m128i*>(&to);
    for (int k = 0; k < 4; ++k)
        _mm_stream_si128(target + k, _mm_load_si128(source + k));
#else
    to = from;
#endif
}

// Before other threads read what was copied past the cache.
inline void finishCopies()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace

void SplatBins::sortByTile(const ScreenSplat* splats, std::size_t n, Slice& slice) const
{
    const std::size_t nOfTiles = std::size_t(getNofTiles());
    for (std::size_t t = 0; t < nOfTiles; ++t)
        slice.tileStart[t + 1] += slice.tileStart[t];
    slice.byTile.resize(slice.tileStart[nOfTiles]);
    slice.next.assign(slice.tileStart.begin(), slice.tileStart.end() - 1);
    for (const ScreenSplat* s = splats; s != splats + n; ++s)
        forEachTileOf(*s, [&](std::size_t tile) { copyPastTheCache(*s, slice.byTile[slice.next[tile]++]); });
    finishCopies();
}
