/*
 * Feeds the same colors, flags and cosines to the lane-wise and the scalar forms of the shading
 * and albedo functions and requires equal 32-bit results in each lane. The colors come from a
 * generator with a fixed seed, so a failure repeats.
 */
#include "SurfelShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

// The projections shade four or eight surfels at a time; a frame must not change with that.
TEST(SurfelShaderTest, FourAtATimeShadeLikeOneAtATime)
{
    using namespace FloatLanes;
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    std::vector<float> cosines = {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -2.0f, 1e-30f, nan, infinity, -infinity};
    for (int i = 0; i <= 1000; ++i)
        cosines.push_back(-1.0f + 0.002f * float(i));
    std::mt19937 random(7);
    for (std::uint32_t flags = 0; flags < 16; ++flags)
        for (std::size_t c = 0; c < cosines.size(); c += lanes) {
            Ints colors, flagLanes;
            Floats cosineLanes;
            for (std::uint32_t k = 0; k < lanes; ++k) {
                colors[k] = std::int32_t(random());
                // The mask keeps bits 0 to 3 and bit 10, and adding k gives neighbouring lanes
                // different flags: for flags 1, lane 0 gets 0x40d and lane 3 gets 0x400.
                flagLanes[k] = std::int32_t(flags * 1037u + k) & 0x40f;
                // The 1011 cosines do not fill the last group, so its spare lanes repeat the final
                // value.
                cosineLanes[k] = cosines[std::min(c + k, cosines.size() - 1)];
            }
            const Ints shaded = SurfelShader::shade(colors, flagLanes, cosineLanes);
            const Ints albedo = SurfelShader::getAlbedo<Floats>(colors, flagLanes);
            for (std::uint32_t k = 0; k < lanes; ++k) {
                const QRgb color = QRgb(colors[k]);
                const std::uint32_t f = std::uint32_t(flagLanes[k]);
                ASSERT_EQ(std::uint32_t(shaded[k]), SurfelShader::shade(color, f, cosineLanes[k]))
                    << std::hex << color << " " << f << " " << cosineLanes[k];
                ASSERT_EQ(std::uint32_t(albedo[k]), SurfelShader::getAlbedo(color, f)) << std::hex << color << " " << f;
            }
        }
}
