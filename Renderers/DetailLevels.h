#pragma once

#include "SurfelCollection.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class RenderCamera;

// The level of detail of each chunk of a collection in one view: a frame draws one slot of every
// stride slots of the chunk (a power of two) with its axes grown by the square root of twice the
// stride, so that the surfels drawn cover the area of those left out. The preview draws every
// stride-th slot; splat frames draw one slot at a scattered place in each block of stride slots
// (scatteredSlot), which follows no pattern of the storage order. The stride follows the chunk's
// projected density, taken from a sample of its surfels (every maximumStride-th slot) and read as
// the editor makes surfels: neighbours lie about an axis apart, so a surfel stands for |a1| |a2| of
// surface. The sample's largest footprint sets the stride, so a chunk with any sampled surfel
// larger than a pixel is drawn in full; small chunks always are.
//
// The stride depends on nothing but the view and the chunk, so the same view of the same model
// draws the same surfels, frame after frame, on any number of threads.
class DetailLevels
{
public:
    static constexpr std::uint32_t maximumStride = 64;
    // A chunk keeps at least this many slots: a few surfels say nothing about their spacing.
    static constexpr std::uint32_t fewestKept = 64;

    // Surfels a pixel of surface keeps where they are smaller than pixels: in the preview's points,
    // and in the splats of a still frame, where a smooth surface stays within 35 dB of the frame of
    // every surfel (the sharp, noisy edges of scans re-mix and differ more, but their chunks are
    // seldom that dense: the largest footprint of a chunk decides); everySurfel keeps them all.
    static constexpr float previewSurfelsPerPixel = 1.0f;
    static constexpr float stillSurfelsPerPixel = 1.0f;
    static constexpr float everySurfel = std::numeric_limits<float>::infinity();

    // Splat frames thin a chunk only to a quarter or less: at a stride of two, splats twice as large
    // cover twice the pixels for half the surfels, which costs as much and looks blurred.
    static constexpr std::uint32_t smallestSplatStride = 4;

    // smallestStride: a chunk that would be drawn at a smaller stride above 1 is drawn in full.
    explicit DetailLevels(float surfelsPerPixel, std::uint32_t smallestStride = 1)
        : surfelsPerPixel(surfelsPerPixel), smallestStride(smallestStride)
    {
    }
    void setSurfelsPerPixel(float n) { surfelsPerPixel = n; }
    float getSurfelsPerPixel() const { return surfelsPerPixel; }

    // Chooses the stride of every chunk of surfels, in parallel; camera is set to their object.
    void choose(const RenderCamera& camera, const SurfelCollection& surfels);
    std::uint32_t getStride(std::size_t chunk) const { return strides[chunk]; }
    // How many of chunk's first nOfSlots slots a splat frame draws at its stride.
    std::uint32_t getNofKept(std::size_t chunk, std::uint32_t nOfSlots) const
    {
        return strides[chunk] == 1 ? nOfSlots : nOfScatteredKept(chunk, strides[chunk], nOfSlots);
    }

    // The slot a splat frame keeps in block k (slots k stride to (k + 1) stride - 1) of a chunk at a
    // stride above 1: a place in the block fixed by a hash of the chunk's index and the block's.
    // Every stride-th slot would keep whole columns of a scan stored row by row wherever a row's
    // length is a multiple of the stride, and leave stripes between them; places that follow no
    // pattern leave no gaps larger than the grown axes cover, and still keep every part of the
    // chunk's storage order at its share.
    static std::uint32_t scatteredSlot(std::size_t chunk, std::uint32_t stride, std::uint32_t k);
    // scatteredSlot of blocks first to first + n - 1, into out.
    static void listScatteredSlots(std::size_t chunk, std::uint32_t stride, std::uint32_t first, std::uint32_t n,
                                   std::uint16_t* out);
    // How many scattered slots lie before nOfSlots.
    static std::uint32_t nOfScatteredKept(std::size_t chunk, std::uint32_t stride, std::uint32_t nOfSlots);

    // The stride of one chunk in that view.
    static std::uint32_t strideOf(const RenderCamera& camera, const SurfelCollection::Chunk& chunk,
                                  float surfelsPerPixel, std::uint32_t smallestStride = 1);
    // How much a drawn surfel's axes grow at that stride.
    static float axisGrowth(std::uint32_t stride);

private:
    float surfelsPerPixel;
    std::uint32_t smallestStride;
    std::vector<std::uint32_t> strides;
};
