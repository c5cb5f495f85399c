#pragma once

#include "ScreenSplat.h"

#include <QImage>

#include <cstdint>
#include <vector>

class Camera;

// One tile of the frame while its splats are drawn, by one thread at a time.
//
// Blended: a walk over the splats finds the front surface, the nearest depth plus that splat's
// tolerance, and keeps the fragments; then each fragment not behind the front adds its splat's
// albedo, normal and depth weighted by (1 - r^2)^2, which falls smoothly to zero at the ellipse's
// rim.
// Resolving normalises the sums, shades each pixel from its blended normal and lays the result over
// the background by the accumulated weight, which antialiases silhouettes and the rims of holes.
//
// Nearest: one walk, the nearest fragment wins in its splat's colour, as FrameBuffer orders them.
class SplatTile
{
public:
    // A pixel whose fragments weigh this much together is opaque; less lets the background through.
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
    // and depth 1.
    void resolveBlended(const Camera& camera, const Target& target) const;

    void beginNearest(int left, int top, int width, int height);
    void addNearest(const ScreenSplat* first, const ScreenSplat* last);
    void resolveNearest(const Target& target) const;

    // A tile that no splat reaches: background, depth 1.
    void resolveEmpty(int left, int top, int width, int height, const Target& target);

private:
    struct Sums
    {
        float weight, red, green, blue, nx, ny, nz, depth;
    };

    // Calls f(pixel index in the tile, depth, (u a)^2 + (v a)^2, a^2) for each pixel of the tile
    // whose centre lies in the splat's ellipse, at a depth in [0, 1).
    template <class F>
    void forEachFragment(const ScreenSplat& s, F&& f) const;
    // addToFront for a splat three pixels wide or more.
    void addWideToFront(const ScreenSplat& s);
    void place(int left, int top, int width, int height);
    QRgb* lineOf(const Target& target, int y) const
    {
        return reinterpret_cast<QRgb*>(target.bits + target.bytesPerLine * (top + y)) + left;
    }
    float* depthLineOf(const Target& target, int y) const
    {
        return target.depth + std::size_t(top + y) * std::size_t(target.width) + std::size_t(left);
    }

    // A pixel a splat covers, with what it would add there; q = (u a)^2 + (v a)^2 and a^2 give its
    // weight, worked out only for the fragments that show.
    struct Fragment
    {
        float depth, q, a2;
        std::uint32_t pixel, rgb, normal;
    };

    int left = 0, top = 0, width = 0, height = 0;
    std::vector<float> front;
    std::vector<Sums> sums;
    std::vector<Fragment> fragments;
    std::vector<std::uint64_t> nearest;
};
