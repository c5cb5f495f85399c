#pragma once

#include <QImage>

#include <atomic>
#include <bit>
#include <cstdint>
#include <vector>

// The colour and depth of one frame while many threads rasterise into it. Each pixel packs the
// depth bits (high word) and the colour (low word) into one 64-bit value that fragments lower
// atomically: non-negative floats order like their bits, so the nearest fragment wins, and equal
// depths keep the smaller colour. The result therefore does not depend on the order of the threads.
class FrameBuffer
{
public:
    // Sizes the buffer and fills it with background (depth 1).
    void reset(int width, int height);

    int getWidth() const { return width; }
    int getHeight() const { return height; }

    static std::uint64_t pack(float depth, std::uint32_t rgb)
    {
        return (std::uint64_t(std::bit_cast<std::uint32_t>(depth)) << 32) | rgb;
    }
    // A pixel no fragment reached: depth 1.
    static constexpr std::uint64_t background = std::uint64_t(0x3f800000u) << 32;

    // depth must lie in [0, 1); (x, y) inside the buffer. Safe from several threads at once.
    void plot(int x, int y, float depth, std::uint32_t rgb)
    {
        const std::uint64_t value = pack(depth, rgb);
        std::atomic_ref<std::uint64_t> cell(cells[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
        std::uint64_t current = cell.load(std::memory_order_relaxed);
        while (value < current && !cell.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
        }
    }

    // Writes the frame (RGB32, the buffer's size) and the depth per pixel, row by row; background
    // pixels get the background gradient and depth 1.
    void resolve(QImage& frame, std::vector<float>& depth) const;
    // The same for one row y of a frame of that height, from width packed cells.
    static void resolveRow(const std::uint64_t* cells, int width, int y, int height, QRgb* line, float* depthLine);

    // The background colour of row y in a view of that height: a calm dark grey, lighter at the top.
    static QRgb getBackgroundColor(int y, int height);

private:
    std::vector<std::uint64_t> cells;
    int width = 0;
    int height = 0;
};
