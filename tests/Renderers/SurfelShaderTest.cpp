#include "SurfelShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace FloatLanes;

// A lane's width of surfels from the arrays, shaded as the projections do it; by address, so that
// the eight-lane build below passes no eight lanes by value.
template <class V>
FLOAT_LANES_INLINE inline void shadeLanes(const std::int32_t* colors, const std::int32_t* flags, const float* cosines,
                                          std::int32_t* shaded, std::int32_t* albedo)
{
    using I = MaskOf<V>;
    I colorLanes, flagLanes;
    __builtin_memcpy(&colorLanes, colors, sizeof colorLanes);
    __builtin_memcpy(&flagLanes, flags, sizeof flagLanes);
    store(shaded, SurfelShader::shade(colorLanes, flagLanes, load<V>(cosines)));
    store(albedo, SurfelShader::getAlbedo<V>(colorLanes, flagLanes));
}

void shadeFour(const std::int32_t* colors, const std::int32_t* flags, const float* cosines, std::int32_t* shaded,
               std::int32_t* albedo)
{
    shadeLanes<Floats>(colors, flags, cosines, shaded, albedo);
}

#if FLOAT_LANES_HAVE_AVX2_BUILD
__attribute__((target("avx2"))) void shadeEight(const std::int32_t* colors, const std::int32_t* flags,
                                                const float* cosines, std::int32_t* shaded, std::int32_t* albedo)
{
    shadeLanes<Floats8>(colors, flags, cosines, shaded, albedo);
}
#endif

} // namespace

// The projections shade four or eight surfels at a time; a frame must not change with that.
TEST(SurfelShaderTest, FourOrEightAtATimeShadeLikeOneAtATime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    std::vector<float> cosines = {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -2.0f, 1e-30f, nan, infinity, -infinity};
    for (int i = 0; i <= 1000; ++i)
        cosines.push_back(-1.0f + 0.002f * float(i));
    while (cosines.size() % 8 != 0)
        cosines.push_back(0.5f);
    std::mt19937 random(7);
    std::vector<std::int32_t> colors, flags;
    std::vector<float> cosineOf;
    for (std::uint32_t f = 0; f < 18; ++f)
        for (std::size_t c = 0; c < cosines.size(); ++c) {
            colors.push_back(std::int32_t(random()));
            // Neighbouring lanes get different selections, and bits above the three are ignored;
            // the last runs select none, as most surfels of a frame, which take a shortcut.
            const std::uint32_t bits = f < 16 ? f * 1037u + c : (f * 1037u + c) << 3;
            flags.push_back(std::int32_t(bits) & 0x40f);
            cosineOf.push_back(cosines[c]);
        }

    using Shade = void (*)(const std::int32_t*, const std::int32_t*, const float*, std::int32_t*, std::int32_t*);
    struct Build
    {
        const char* name;
        std::uint32_t nOfLanes;
        Shade shade;
    };
    std::vector<Build> builds = {{"four lanes", 4, shadeFour}};
#if FLOAT_LANES_HAVE_AVX2_BUILD
    if (haveEightLanes())
        builds.push_back({"eight lanes", 8, shadeEight});
#endif
    for (const Build& build : builds) {
        std::vector<std::int32_t> shaded(colors.size()), albedo(colors.size());
        for (std::size_t i = 0; i < colors.size(); i += build.nOfLanes)
            build.shade(&colors[i], &flags[i], &cosineOf[i], &shaded[i], &albedo[i]);
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const QRgb color = QRgb(colors[i]);
            const std::uint32_t f = std::uint32_t(flags[i]);
            ASSERT_EQ(std::uint32_t(shaded[i]), SurfelShader::shade(color, f, cosineOf[i]))
                << build.name << ": " << std::hex << color << " " << f << " " << cosineOf[i];
            ASSERT_EQ(std::uint32_t(albedo[i]), SurfelShader::getAlbedo(color, f))
                << build.name << ": " << std::hex << color << " " << f;
        }
    }
}
