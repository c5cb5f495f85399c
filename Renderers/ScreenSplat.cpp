#include "ScreenSplat.h"

std::uint32_t ScreenSplat::packNormal(float x, float y, float z)
{
    // Rounded half away from zero; the conversion truncates.
    auto component = [](float v, int shift) {
        return (std::uint32_t(std::int32_t(v * 511.0f + (v < 0.0f ? -0.5f : 0.5f))) & 0x3ffu) << shift;
    };
    return component(x, 0) | component(y, 10) | component(z, 20);
}
