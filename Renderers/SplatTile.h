#pragma once

#include "FloatLanes.h"
#include "ScreenSplat.h"
#include "SurfaceLayers.h"

#include <QImage>

#include <cstdint>
#include <vector>

class Camera;
class Vector3D;

// One tile of the frame while its splats are drawn, by one thread at a time.
//
// Blended: a first walk over the splats finds, at each pixel, the front surface and the one behind
// it (SurfaceLayers), and keeps what may show in either as it stood: the fragments of narrow splats,
// and the wide splats themselves. A second walk over those adds, at each pixel, the albedo, normal
// and depth of the front's fragments weighted by (1 - r^2)^2, which falls smoothly to zero at the
// ellipse's rim, times how squarely the splat faces the eye, so that splats seen edge on, mere
// slivers of the screen, do not speckle the rims. Where the front's weight stays below opaque, a
// third walk adds the fragments of the surface behind into sums of their own. A pixel meets its
// splats in their order, so the sums do not depend on the schedule. Resolving normalises the sums,
// shades each surface from its blended normal and lays the front over the one behind, and that over
// the background, by their accumulated weights: folds and overlaps show the surface behind, and
// silhouettes and the rims of holes are antialiased. Wide splats and resolving go four pixels of a
// row at a time.
//
// Nearest: one walk, the nearest fragment wins in its splat's colour, as FrameBuffer orders them.
class SplatTile
{
public:
    // A pixel whose fragments weigh this much together is opaque; less lets what lies behind through.
    static constexpr float opaqueWeight = 0.2f;

    // Where resolving writes: the frame's pixels (RGB32) and its depth, one value per pixel, row by
    // row. Taken from the frame once, before the threads start.
    struct Target
    {
        uchar* bits;
        qsizetype bytesPerLine;
        int width, height;
        float* depth;
    };

    // Starts an empty tile of that size, with its top left pixel at (left, top) in the frame.
    void beginBlended(int left, int top, int width, int height);
    void addToFront(const ScreenSplat* first, const ScreenSplat* last);
    // Once all splats are in.
    void blend();
    // Writes the tile into the frame and the depth; pixels that nothing reached get the background
    // and depth 1. Leaves the sums at zero, so that the next tile need not clear them all.
    // fixedLightInEye: towards the light, unit length; null for a headlight.
    void resolveBlended(const Camera& camera, const Vector3D* fixedLightInEye, const Target& target);

    void beginNearest(int left, int top, int width, int height);
    void addNearest(const ScreenSplat* first, const ScreenSplat* last);
    void resolveNearest(const Target& target) const;

    // A tile that no splat reaches: background, depth 1.
    void resolveEmpty(int left, int top, int width, int height, const Target& target);

private:
    // The blended sums, one plane of the tile's pixels each: the front surface's, then those of the
    // surface behind, which needs no depth.
    enum class Plane { weight, red, green, blue, normalX, normalY, normalZ, depth };
    static constexpr std::size_t nOfFrontPlanes = 8, nOfBehindPlanes = 7, nOfPlanes = 15;
    enum class Layer { front, behind };
    struct Sums;
    Sums sumsOf(Layer layer);

    // Calls f(pixel index in the tile, inside, depth, (u a)^2 + (v a)^2, a^2) for each pixel of the
    // splat's box in the tile, inside where its centre lies in the ellipse, at a depth in [0, 1).
    template <class F>
    void forEachPixel(const ScreenSplat& s, F&& f) const;
    // Calls f(pixel index in the tile, depth, (u a)^2 + (v a)^2, a^2) for each pixel of the tile
    // whose centre lies in the splat's ellipse, at a depth in [0, 1).
    template <class F>
    void forEachFragment(const ScreenSplat& s, F&& f) const;
    // The same four pixels of a row at a time, in rows [y0, y1] of the frame: f(index of the first,
    // row, inside, depth, q, a^2), with inside true for the pixels that forEachFragment would visit.
    template <class F>
    void forEachFourFragments(const ScreenSplat& s, int y0, int y1, F&& f) const;
    // addToFront, blend and resolveBlended, built for AVX2 and for other processors
    // (FLOAT_LANES_ALSO_FOR_AVX2): called from this class's own file only.
    void addRunToFront(const ScreenSplat* first, const ScreenSplat* last);
    void blendTile();
    void resolveBlendedTile(const Camera& camera, const Vector3D* fixedLightInEye, const Target& target);
    bool isNarrow(const ScreenSplat& s) const;
    void addNarrowToFront(const ScreenSplat& s);
    // Brings the layers nearer where the splat reaches them; keeps the splat if it may show anywhere.
    void addWideToFront(const ScreenSplat& s);
    // Blends fragments [first, last) of the layer.
    template <Layer layer>
    void blendFragments(std::size_t first, std::size_t last);
    struct WideSplat;
    template <Layer layer>
    void blendWide(const WideSplat& wide);
    template <Layer layer>
    void blendLayer();
    // True when some pixel's front lets what lies behind it through.
    bool frontIsSeeThroughSomewhere() const;
    void clearSums();
    float* planeOf(Plane plane, Layer layer = Layer::front)
    {
        return sums.data() + (std::size_t(plane) + (layer == Layer::front ? 0 : nOfFrontPlanes)) * planeSize;
    }
    const float* planeOf(Plane plane, Layer layer = Layer::front) const
    {
        return sums.data() + (std::size_t(plane) + (layer == Layer::front ? 0 : nOfFrontPlanes)) * planeSize;
    }
    void place(int left, int top, int width, int height);
    QRgb* lineOf(const Target& target, int y) const
    {
        return reinterpret_cast<QRgb*>(target.bits + target.bytesPerLine * (top + y)) + left;
    }
    float* depthLineOf(const Target& target, int y) const
    {
        return target.depth + std::size_t(top + y) * std::size_t(target.width) + std::size_t(left);
    }

    int left = 0, top = 0, width = 0, height = 0;
    // Pixels row by row, in whole groups of four lanes.
    std::size_t planeSize = 0;
    SurfaceLayers layers;
    std::vector<float> sums;
    // False from beginBlended until the sums have been cleared again.
    bool sumsAreZero = true;
    // Whether the surface behind was blended into its sums in this tile.
    bool behindBlended = false;
    // A pixel a narrow splat covers, with what it would add there; q = (u a)^2 + (v a)^2 and a^2
    // give its weight, worked out only for the fragments that show.
    struct Fragment
    {
        float depth, q, a2;
        std::uint32_t pixel, rgb, normal;
    };
    // [0, nOfFragments) are the fragments kept; the rest is room, written before it is kept.
    std::vector<Fragment> fragments;
    std::size_t nOfFragments = 0;
    // Where the next fragment goes.
    Fragment* roomForFragments()
    {
        if (nOfFragments == fragments.size())
            fragments.resize(2 * fragments.size() + 256);
        return fragments.data() + nOfFragments;
    }
    // A wide splat that may show, where it stands among the fragments, and the rows of the frame
    // where it may.
    struct WideSplat
    {
        const ScreenSplat* splat;
        std::size_t fragmentsBefore;
        int firstRow, lastRow;
    };
    std::vector<WideSplat> wideSplats;
    std::vector<std::uint64_t> nearest;
};
