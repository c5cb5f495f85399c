#include "DetailLevels.h"

#include "RenderCamera.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The largest footprint, in square pixels, of the sampled surfels in front of the eye, as if each
// faced the viewer: slanted surfels lie closer together on screen by as much as they shrink. 0 when
// no sampled surfel can be measured.
float largestFootprint(const RenderCamera& camera, const SurfelCollection::Chunk& chunk)
{
    const float* m = camera.getObjectToEye();
    const bool orthographic = camera.isOrthographic();
    const float pixelsPerUnit =
        (orthographic ? camera.getOrthographicScale() : camera.getFocalLength()) * camera.getAxisScale();
    float largest = 0.0f;
    for (std::uint32_t i = 0; i < chunk.size; i += DetailLevels::maximumStride) {
        if (!chunk.live[i])
            continue;
        const SurfelInterface& s = chunk.surfels[i];
        const Vector3D& p = s.getPosition();
        const float t = -(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
        if (!orthographic && !(t > camera.getNearPlane()))
            continue;
        const float shrink = (s.getFlags() & SurfelInterface::THIN) != 0 ? 1.0f / 3.0f : 1.0f;
        const float scale = shrink * pixelsPerUnit / (orthographic ? 1.0f : t);
        const float area = s.getTangentAxisOne().getLength() * s.getTangentAxisTwo().getLength() * scale * scale;
        if (std::isfinite(area))
            largest = std::max(largest, area);
    }
    return largest;
}

} // namespace

void DetailLevels::choose(const RenderCamera& camera, const SurfelCollection& surfels)
{
    strides.resize(surfels.getNofChunks());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, strides.size()), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t c = r.begin(); c < r.end(); ++c)
            strides[c] = strideOf(camera, surfels.getChunk(c), surfelsPerPixel, smallestStride);
    });
}

std::uint32_t DetailLevels::strideOf(const RenderCamera& camera, const SurfelCollection::Chunk& chunk,
                                     float surfelsPerPixel, std::uint32_t smallestStride)
{
    if (chunk.size < 2 * fewestKept || surfelsPerPixel == everySurfel)
        return 1;
    const float footprint = largestFootprint(camera, chunk);
    if (!(footprint > 0.0f))
        return 1;
    // Surfels per square pixel over those wanted, rounded down to a power of two.
    const float ratio = 1.0f / (footprint * surfelsPerPixel);
    const std::uint32_t limit = std::min(maximumStride, std::bit_floor(chunk.size / fewestKept));
    const std::uint32_t stride =
        !(ratio < float(limit)) ? limit : ratio < 1.0f ? 1u : std::bit_floor(std::uint32_t(ratio));
    return stride < smallestStride ? 1u : stride;
}

namespace {

// A fixed mix of the bits of x (a 32-bit finaliser): the places it picks must follow no regular
// pattern that storage orders may have.
std::uint32_t mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

} // namespace

std::uint32_t DetailLevels::scatteredSlot(std::size_t chunk, std::uint32_t stride, std::uint32_t k)
{
    const std::uint32_t block = std::uint32_t(chunk) * (SurfelCollection::chunkCapacity / 2) + k;
    return k * stride + (mix(block) & (stride - 1));
}

void DetailLevels::listScatteredSlots(std::size_t chunk, std::uint32_t stride, std::uint32_t first, std::uint32_t n,
                                      std::uint16_t* out)
{
    for (std::uint32_t k = 0; k < n; ++k)
        out[k] = std::uint16_t(scatteredSlot(chunk, stride, first + k));
}

std::uint32_t DetailLevels::nOfScatteredKept(std::size_t chunk, std::uint32_t stride, std::uint32_t nOfSlots)
{
    const std::uint32_t whole = nOfSlots / stride;
    return whole + (nOfSlots % stride != 0 && scatteredSlot(chunk, stride, whole) < nOfSlots);
}

float DetailLevels::axisGrowth(std::uint32_t stride)
{
    return stride == 1 ? 1.0f : std::sqrt(2.0f * float(stride));
}
