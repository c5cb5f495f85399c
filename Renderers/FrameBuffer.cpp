#include "FrameBuffer.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

static_assert(FrameBuffer::background == std::uint64_t(std::bit_cast<std::uint32_t>(1.0f)) << 32);

void FrameBuffer::reset(int newWidth, int newHeight)
{
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    const std::size_t rowLength = std::size_t(width);
    cells.resize(rowLength * std::size_t(height));
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        std::fill(cells.begin() + std::ptrdiff_t(rows.begin() * rowLength),
                  cells.begin() + std::ptrdiff_t(rows.end() * rowLength), background);
    });
}

QRgb FrameBuffer::getBackgroundColor(int y, int viewHeight)
{
    const float s = viewHeight > 1 ? float(y) / float(viewHeight - 1) : 0.0f;
    auto channel = [s](float top, float bottom) { return int(top + (bottom - top) * s + 0.5f); };
    return qRgb(channel(62, 30), channel(64, 31), channel(70, 35));
}

void FrameBuffer::resolve(QImage& frame, std::vector<float>& depth) const
{
    depth.resize(cells.size());
    if (cells.empty())
        return;
    uchar* bits = frame.bits();
    const qsizetype stride = frame.bytesPerLine();
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y)
            resolveRow(cells.data() + std::size_t(y) * std::size_t(width), width, y, height,
                       reinterpret_cast<QRgb*>(bits + stride * y), depth.data() + std::size_t(y) * std::size_t(width));
    });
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
