#pragma once

#include "FloatLanes.h"
#include "SurfelInterface.h"

#include <QRgb>

#include <cmath>
#include <cstdint>

// The colour a renderer gives a surfel: its diffuse colour, blended towards the tints of its
// selections (1 blue, 2 red, 4 green; several average their tints), lit from the viewer. Half
// tint keeps the surface's own colours and shading readable under a selection.
class SurfelShader
{
public:
    // Flat shading, per surfel. cosine: between the surfel's normal and the direction to the
    // viewer; either side is lit. Branch-free and in fixed point, red and blue in one word:
    // renderers call it for every surfel.
    static std::uint32_t shade(QRgb color, std::uint32_t flags, float cosine)
    {
        const Tint& tint = tints[flags & 7u];
        float light = ambient + (1.0f - ambient) * std::fabs(cosine);
        light = light <= 1.0f ? light : 1.0f; // also for a NaN cosine (no normal)
        const std::uint32_t l = std::uint32_t(light * 256.0f);
        const std::uint32_t own = (tint.own * l) >> 8, tinted = l - own;
        const std::uint32_t redBlue = (((color & 0xff00ffu) * own + tint.redBlue * tinted) >> 8) & 0xff00ffu;
        const std::uint32_t green = (((color & 0x00ff00u) * own + tint.green * tinted) >> 8) & 0x00ff00u;
        return redBlue | green;
    }

    // The same for a lane's width of surfels, to the bit.
    template <class V>
    FLOAT_LANES_INLINE static FloatLanes::MaskOf<V> shade(FloatLanes::MaskOf<V> color, FloatLanes::MaskOf<V> flags, V cosine)
    {
        using namespace FloatLanes;
        using U = UnsignedOf<V>;
        V light = ambient + (1.0f - ambient) * absolute(cosine);
        light = light <= 1.0f ? light : splat<V>(1.0f);
        const U l = U(floorOfPositive(light * 256.0f)), index = U(flags) & 7u;
        const U own = (lookUp(tintOwns, index) * l) >> 8, tinted = l - own;
        const U redBlue = (((U(color) & 0xff00ffu) * own + lookUp(tintRedBlues, index) * tinted) >> 8) & 0xff00ffu;
        const U green = (((U(color) & 0x00ff00u) * own + lookUp(tintGreens, index) * tinted) >> 8) & 0x00ff00u;
        return MaskOf<V>(redBlue | green);
    }

    // The tinted colour before lighting, for shading per pixel.
    static std::uint32_t getAlbedo(QRgb color, std::uint32_t flags) { return shade(color, flags, 1.0f); }
    // Lanes of surfels of which none is selected keep their own colour, as shade gives it at full
    // light: that is most of a frame's, and is taken without the tints' look-ups.
    template <class V>
    FLOAT_LANES_INLINE static FloatLanes::MaskOf<V> getAlbedo(FloatLanes::MaskOf<V> color, FloatLanes::MaskOf<V> flags)
    {
        using namespace FloatLanes;
        if (laneBits((flags & 7) != 0) == 0)
            return color & 0xffffff;
        return shade(color, flags, splat<V>(1.0f));
    }

    // Smooth shading, per pixel, of a blended albedo (channels 0 to 255) whose blended normal makes
    // cosine with the direction to the viewer: the light sits at the viewer, so it follows the
    // camera, and the highlight is a gentle Blinn-Phong lobe. Either side is lit.
    struct Light
    {
        float diffuse;   // times the albedo
        float highlight; // added, in channel units
    };
    static Light light(float cosine)
    {
        const float c = std::fabs(cosine) <= 1.0f ? std::fabs(cosine) : 1.0f;
        return Light{diffuseOf(c), highlightOf(c)};
    }
    // The same for four pixels, to the bit.
    static void light(FloatLanes::Floats cosine, FloatLanes::Floats& diffuse, FloatLanes::Floats& highlight)
    {
        const FloatLanes::Floats magnitude = FloatLanes::absolute(cosine);
        const FloatLanes::Floats c = magnitude <= 1.0f ? magnitude : FloatLanes::splat(1.0f);
        diffuse = diffuseOf(c);
        highlight = highlightOf(c);
    }

private:
    // c = |cosine|, at most 1.
    template <class T>
    static T diffuseOf(T c)
    {
        return smoothAmbient + smoothDiffuse * c;
    }
    template <class T>
    static T highlightOf(T c)
    {
        T lobe = c * c; // c^16 by squaring
        lobe *= lobe;
        lobe *= lobe;
        lobe *= lobe;
        return highlightStrength * lobe;
    }

    static constexpr float ambient = 0.22f;
    static constexpr float smoothAmbient = 0.2f;
    static constexpr float smoothDiffuse = 0.72f;
    static constexpr float highlightStrength = 0.16f * 255.0f;

    // Per combination of the selection flags 1, 2, 4: the average of their tints (blue, red,
    // green), and the share of its own colour a surfel keeps, out of 256.
    struct Tint
    {
        std::uint32_t redBlue, green, own;
    };
#define SURFEL_SHADER_TINT(r, g, b) Tint{(r##u << 16) | b##u, g##u << 8, 115u}
    static constexpr Tint tints[8] = {
        {0, 0, 256},
        SURFEL_SHADER_TINT(40, 90, 255),
        SURFEL_SHADER_TINT(255, 50, 40),
        SURFEL_SHADER_TINT(148, 70, 148),
        SURFEL_SHADER_TINT(40, 220, 60),
        SURFEL_SHADER_TINT(40, 155, 158),
        SURFEL_SHADER_TINT(148, 135, 50),
        SURFEL_SHADER_TINT(112, 120, 118),
    };
#undef SURFEL_SHADER_TINT
    // The same by component, for looking up four or eight at a time.
    static constexpr std::uint32_t tintRedBlues[8] = {tints[0].redBlue, tints[1].redBlue, tints[2].redBlue,
                                                      tints[3].redBlue, tints[4].redBlue, tints[5].redBlue,
                                                      tints[6].redBlue, tints[7].redBlue};
    static constexpr std::uint32_t tintGreens[8] = {tints[0].green, tints[1].green, tints[2].green, tints[3].green,
                                                    tints[4].green, tints[5].green, tints[6].green, tints[7].green};
    static constexpr std::uint32_t tintOwns[8] = {tints[0].own, tints[1].own, tints[2].own, tints[3].own,
                                                  tints[4].own, tints[5].own, tints[6].own, tints[7].own};
};
