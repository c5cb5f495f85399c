/*
 * Turns rows of packed cells into the colours and depths of a frame, and fills rows that nothing
 * reached with a vertical gradient. The gradient's two colours are shared by all callers through
 * one atomic word. Each row reads that word once, so a change during a frame can show between rows
 * but not within one.
 */
#include "FrameBuffer.h"

#include "FloatLanes.h"

#include <atomic>

// resolveRow takes the depth of an untouched cell from its high word, so that word must hold the
// bits of 1.0f.
static_assert(FrameBuffer::background == std::uint64_t(std::bit_cast<std::uint32_t>(1.0f)) << 32);

namespace {

// Both colours in one word, so that a row never mixes an old top with a new bottom.
std::atomic<std::uint64_t> backgroundColors{std::uint64_t(FrameBuffer::defaultBackgroundTop) << 32 |
                                            FrameBuffer::defaultBackgroundBottom};

} // namespace

void FrameBuffer::setBackgroundColors(QRgb top, QRgb bottom)
{
    backgroundColors.store(std::uint64_t(top) << 32 | bottom, std::memory_order_relaxed);
}

QRgb FrameBuffer::getBackgroundTop()
{
    return QRgb(backgroundColors.load(std::memory_order_relaxed) >> 32);
}

QRgb FrameBuffer::getBackgroundBottom()
{
    return QRgb(backgroundColors.load(std::memory_order_relaxed));
}

QRgb FrameBuffer::getBackgroundColor(int y, int viewHeight)
{
    const std::uint64_t colors = backgroundColors.load(std::memory_order_relaxed);
    const QRgb top = QRgb(colors >> 32), bottom = QRgb(colors);
    // A view one row high would divide by zero, so it gets the top colour.
    const float s = viewHeight > 1 ? float(y) / float(viewHeight - 1) : 0.0f;
    // Adding 0.5 makes the truncation round to nearest, as channels are not negative: from 62 to
    // 30 at s = 0.5 gives 46.5, so 46.
    auto channel = [s](int from, int to) { return int(float(from) + float(to - from) * s + 0.5f); };
    return qRgb(channel(qRed(top), qRed(bottom)), channel(qGreen(top), qGreen(bottom)),
                channel(qBlue(top), qBlue(bottom)));
}

void FrameBuffer::resolveRow(const std::uint64_t* source, int rowWidth, int y, int frameHeight, QRgb* line,
                             float* depthLine)
{
    const QRgb backgroundColor = getBackgroundColor(y, frameHeight);
    for (int x = 0; x < rowWidth; ++x) {
        const std::uint64_t cell = source[x];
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
    // The last rowWidth % 4 pixels, where a four-lane store would run past the row.
    for (; x < rowWidth; ++x) {
        line[x] = backgroundColor;
        depthLine[x] = 1.0f;
    }
}
