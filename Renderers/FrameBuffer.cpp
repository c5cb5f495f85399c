/*
 * Turns rows of packed cells, or rows nothing was drawn on, into colours and depths for display.
 * Both paths take the gradient from the same function, so filled and resolved rows match.
 */
#include "FrameBuffer.h"

#include "FloatLanes.h"

static_assert(FrameBuffer::background == std::uint64_t(std::bit_cast<std::uint32_t>(1.0f)) << 32);

QRgb FrameBuffer::getBackgroundColor(int y, int viewHeight)
{
    // A view one row high would divide by zero, so it takes the top colour. Adding 0.5 below
    // rounds to nearest: halfway down, red is 46.
    const float s = viewHeight > 1 ? float(y) / float(viewHeight - 1) : 0.0f;
    auto channel = [s](float top, float bottom) { return int(top + (bottom - top) * s + 0.5f); };
    return qRgb(channel(62, 30), channel(64, 31), channel(70, 35));
}

void FrameBuffer::resolveRow(const std::uint64_t* source, int rowWidth, int y, int frameHeight, QRgb* line,
                             float* depthLine)
{
    const QRgb backgroundColor = getBackgroundColor(y, frameHeight);
    for (int x = 0; x < rowWidth; ++x) {
        const std::uint64_t cell = source[x];
        // Cells carry no alpha of their own, so it is set to opaque here.
        line[x] = cell == background ? backgroundColor : (0xff000000u | std::uint32_t(cell));
        depthLine[x] = std::bit_cast<float>(std::uint32_t(cell >> 32));
    }
}

// Four pixels a store: the compiler leaves a fill of unknown length to single ones.
void FrameBuffer::fillBackgroundRow(int rowWidth, int y, int frameHeight, QRgb* line, float* depthLine)
{
    using namespace FloatLanes;
    const QRgb backgroundColor = getBackgroundColor(y, frameHeight);
    const Ints colours = Ints{} + int(backgroundColor);
    const Floats ones = splat(1.0f);
    int x = 0;
    for (; x + int(lanes) <= rowWidth; x += int(lanes)) {
        store(line + x, colours);
        store(depthLine + x, ones);
    }
    // The last pixels that do not fill four lanes: for a width of 10, pixels 8 and 9.
    for (; x < rowWidth; ++x) {
        line[x] = backgroundColor;
        depthLine[x] = 1.0f;
    }
}
