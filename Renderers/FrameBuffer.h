#pragma once

#include <QImage>

#include <bit>
#include <cstdint>

// The pixels of a frame as the renderers keep them before they show: each packs the depth bits
// (high word) and the colour (low word) into one 64-bit value, so that the nearest fragment wins
// by taking the minimum. Non-negative floats order like their bits, and equal depths keep the
// smaller colour, so the result does not depend on the order of the fragments.
class FrameBuffer
{
public:
    static std::uint64_t pack(float depth, std::uint32_t rgb)
    {
        return (std::uint64_t(std::bit_cast<std::uint32_t>(depth)) << 32) | rgb;
    }
    // A pixel no fragment reached: depth 1.
    static constexpr std::uint64_t background = std::uint64_t(0x3f800000u) << 32;

    // Writes one row y of a frame of that height, from width packed cells, into its pixels and
    // depths; background cells get the background gradient and depth 1.
    static void resolveRow(const std::uint64_t* cells, int width, int y, int height, QRgb* line, float* depthLine);

    // Fills width pixels of row y of a frame of that height with the background, and their depths with 1.
    static void fillBackgroundRow(int width, int y, int height, QRgb* line, float* depthLine);

    // The background colour of row y in a view of that height: a gradient from the top colour to
    // the bottom one, by default a calm dark grey, lighter at the top.
    static QRgb getBackgroundColor(int y, int height);

    static constexpr QRgb defaultBackgroundTop = 0xff3e4046u;
    static constexpr QRgb defaultBackgroundBottom = 0xff1e1f23u;
    // For every view from the next frame on; any thread may render meanwhile.
    static void setBackgroundColors(QRgb top, QRgb bottom);
    static QRgb getBackgroundTop();
    static QRgb getBackgroundBottom();
};
