#pragma once

#include "SurfelCollection.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class RenderCamera;

// The level of detail of each chunk of a collection in one view: a frame draws every stride-th
// slot of the chunk (a power of two) with its axes grown by the square root of the stride, so that
// the surfels drawn cover the area of those left out. The stride follows the chunk's projected
// density, taken from a sample of its surfels (every maximumStride-th slot, which every stride
// keeps) and read as the editor makes surfels: neighbours lie about an axis apart, so a surfel
// stands for |a1| |a2| of surface. The sample's largest footprint sets the stride, so a chunk with
// any sampled surfel larger than a pixel is drawn in full; small chunks always are.
//
// The stride depends on nothing but the view and the chunk, so the same view of the same model
// draws the same surfels, frame after frame, on any number of threads.
class DetailLevels
{
public:
    static constexpr std::uint32_t maximumStride = 64;
    // A chunk keeps at least this many slots: a few surfels say nothing about their spacing.
    static constexpr std::uint32_t fewestKept = 64;

    // Surfels a pixel of surface keeps where they are smaller than pixels: in the preview's points;
    // in the splats of a still frame, enough that it stays within 35 dB of the frame of every surfel;
    // everySurfel keeps them all.
    static constexpr float previewSurfelsPerPixel = 1.0f;
    static constexpr float stillSurfelsPerPixel = 4.0f;
    static constexpr float everySurfel = std::numeric_limits<float>::infinity();

    explicit DetailLevels(float surfelsPerPixel) : surfelsPerPixel(surfelsPerPixel) {}
    void setSurfelsPerPixel(float n) { surfelsPerPixel = n; }
    float getSurfelsPerPixel() const { return surfelsPerPixel; }

    // Chooses the stride of every chunk of surfels, in parallel; camera is set to their object.
    void choose(const RenderCamera& camera, const SurfelCollection& surfels);
    std::uint32_t getStride(std::size_t chunk) const { return strides[chunk]; }
    // The slots of chunk a frame draws.
    std::uint32_t getNofKept(std::size_t chunk, std::uint32_t nOfSlots) const
    {
        return (nOfSlots + strides[chunk] - 1) / strides[chunk];
    }

    // The stride of one chunk in that view.
    static std::uint32_t strideOf(const RenderCamera& camera, const SurfelCollection::Chunk& chunk,
                                  float surfelsPerPixel);
    // How much a drawn surfel's axes grow at that stride.
    static float axisGrowth(std::uint32_t stride);

private:
    float surfelsPerPixel;
    std::vector<std::uint32_t> strides;
};
