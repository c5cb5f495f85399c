#include "SplatTile.h"

#include "Camera.h"
#include "FrameBuffer.h"
#include "SurfelShader.h"

#include <algorithm>
#include <limits>

using namespace FloatLanes;

namespace {

// The x offsets of a group's four pixels from its first.
const Floats laneOffsets{0.0f, 1.0f, 2.0f, 3.0f};

} // namespace

template <class F>
[[gnu::always_inline]] inline void SplatTile::forEachPixel(const ScreenSplat& s, F&& f) const
{
    const int x0 = std::max<int>(s.x0, left), x1 = std::min<int>(s.x1, left + width - 1);
    const int y0 = std::max<int>(s.y0, top), y1 = std::min<int>(s.y1, top + height - 1);
    for (int y = y0; y <= y1; ++y) {
        const ScreenSplat::Row<float> sums = ScreenSplat::rowAt(float(y) - s.centreY, s.l1y, s.l2y, s.ay, s.d0, s.dy);
        const int row = (y - top) * width - left;
        for (int x = x0; x <= x1; ++x) {
            float q, a2, depth;
            const bool inside = ScreenSplat::reaches(sums, float(x) - s.centreX, s.l1x, s.l2x, s.ax, s.dx, q, a2, depth);
            f(row + x, inside, depth, q, a2);
        }
    }
}

template <class F>
[[gnu::always_inline]] inline void SplatTile::forEachFragment(const ScreenSplat& s, F&& f) const
{
    forEachPixel(s, [&f](int i, bool inside, float depth, float q, float a2) FLOAT_LANES_INLINE {
        if (inside)
            f(i, depth, q, a2);
    });
}

// The same sums as forEachFragment's, lane by lane, so both give the same bits. Pixel coordinates
// are small integers, exact in float however they are reached. The splat is read into registers
// once: f's stores could otherwise be taken to change it.
template <class F>
[[gnu::always_inline]] inline void SplatTile::forEachFourFragments(const ScreenSplat& s, int y0, int y1, F&& f) const
{
    const int tileLeft = left, tileTop = top, tileWidth = width;
    const int x0 = std::max<int>(s.x0, tileLeft), x1 = std::min<int>(s.x1, tileLeft + tileWidth - 1);
    const Floats firstX = float(x0) + laneOffsets, lastX = splat(float(x1));
    const Floats centreX = splat(s.centreX), l1x = splat(s.l1x), l2x = splat(s.l2x), ax = splat(s.ax);
    const Floats dx = splat(s.dx);
    const float centreY = s.centreY, l1y = s.l1y, l2y = s.l2y, ay = s.ay, d0 = s.d0, dy = s.dy;
    for (int y = y0; y <= y1; ++y) {
        const ScreenSplat::Row<float> sums = ScreenSplat::rowAt(float(y) - centreY, l1y, l2y, ay, d0, dy);
        const ScreenSplat::Row<Floats> lanesOfRow{splat(sums.l1), splat(sums.l2), splat(sums.a), splat(sums.depth)};
        const int row = (y - tileTop) * tileWidth - tileLeft;
        Floats xs = firstX;
        for (int x = x0; x <= x1; x += int(lanes), xs += float(lanes)) {
            Floats q, a2, depth;
            const Ints inside = ScreenSplat::reaches(lanesOfRow, xs - centreX, l1x, l2x, ax, dx, q, a2, depth) & (xs <= lastX);
            f(row + x, y, inside, depth, q, a2);
        }
    }
}

void SplatTile::place(int tileLeft, int tileTop, int tileWidth, int tileHeight)
{
    left = tileLeft, top = tileTop, width = tileWidth, height = tileHeight;
}

void SplatTile::beginBlended(int tileLeft, int tileTop, int tileWidth, int tileHeight)
{
    place(tileLeft, tileTop, tileWidth, tileHeight);
    // Room for the three lanes that reach past the last pixel, in whole groups of four.
    planeSize = (std::size_t(width) * std::size_t(height) + 2 * lanes - 2) / lanes * lanes;
    layers.reset(planeSize);
    if (!sumsAreZero)
        std::fill(sums.begin(), sums.end(), 0.0f);
    if (sums.size() < nOfPlanes * planeSize)
        sums.resize(nOfPlanes * planeSize, 0.0f);
    sumsAreZero = false;
    behindBlended = false;
    nOfFragments = 0;
    wideSplats.clear();
}

void SplatTile::beginNearest(int tileLeft, int tileTop, int tileWidth, int tileHeight)
{
    place(tileLeft, tileTop, tileWidth, tileHeight);
    // The background value stays wherever no fragment packs to a smaller one.
    nearest.assign(std::size_t(width) * std::size_t(height), FrameBuffer::background);
}

// Pixels are walked one at a time for splats this narrow: four at a time would mostly walk past them.
[[gnu::always_inline]] inline bool SplatTile::isNarrow(const ScreenSplat& s) const
{
    // The width is taken after clipping, so a splat over columns 62 to 70 is narrow in the tile
    // that ends at 63 and wide in the one that starts at 64.
    return std::min<int>(s.x1, left + width - 1) - std::max<int>(s.x0, left) < 2;
}

// Most splats of a large model cover a box of a pixel or two each way. Whether a pixel lies in the
// ellipse, and where its fragment stands against the two surfaces, are as good as a coin toss: the
// pixels are taken without a branch, each fragment written and kept only if it went in.
[[gnu::always_inline]] inline void SplatTile::addNarrowToFront(const ScreenSplat& s)
{
    forEachPixel(s, [&, tolerance = s.tolerance, rgb = s.rgb, normal = s.normal](int i, bool inside, float depth,
                                                                              float q, float a2) FLOAT_LANES_INLINE {
        *roomForFragments() = Fragment{depth, q, a2, std::uint32_t(i), rgb, normal};
        nOfFragments += layers.admit(std::size_t(i), inside, depth, tolerance);
    });
}

// A wide splat keeps no fragments: blending walks its pixels again, in the rows where it may show.
[[gnu::always_inline]] inline void SplatTile::addWideToFront(const ScreenSplat& s)
{
    const Floats tolerance = splat(s.tolerance);
    int firstRow = std::numeric_limits<int>::max(), lastRow = 0;
    forEachFourFragments(s, std::max<int>(s.y0, top), std::min<int>(s.y1, top + height - 1),
                         [&](int i, int y, Ints inside, Floats depth, Floats, Floats) FLOAT_LANES_INLINE {
                             if (anyOf(layers.admit(std::size_t(i), inside, depth, tolerance)))
                                 firstRow = std::min(firstRow, y), lastRow = y;
                         });
    if (firstRow <= lastRow)
        wideSplats.push_back(WideSplat{&s, nOfFragments, firstRow, lastRow});
}

FLOAT_LANES_ALSO_FOR_AVX2 void SplatTile::addRunToFront(const ScreenSplat* first, const ScreenSplat* last)
{
    for (const ScreenSplat* s = first; s != last; ++s) {
        if (isNarrow(*s))
            addNarrowToFront(*s);
        else
            addWideToFront(*s);
    }
}

// Where a layer's sums are added; the surface behind has no depth.
struct SplatTile::Sums
{
    float *weights, *reds, *greens, *blues, *xs, *ys, *zs, *depths;
};

SplatTile::Sums SplatTile::sumsOf(Layer layer)
{
    return Sums{planeOf(Plane::weight, layer),  planeOf(Plane::red, layer),     planeOf(Plane::green, layer),
                planeOf(Plane::blue, layer),    planeOf(Plane::normalX, layer), planeOf(Plane::normalY, layer),
                planeOf(Plane::normalZ, layer), layer == Layer::front ? planeOf(Plane::depth) : nullptr};
}

namespace {

// The weight of a fragment at r^2 = q / a2 of a splat that faces the eye by facing, one pixel or
// four at a time.
template <class T>
FLOAT_LANES_INLINE inline T weightAt(T q, T a2, T facing)
{
    const T one = T{} + 1.0f;
    T r2 = q / a2;
    r2 = one < r2 ? one : r2;
    return (one - r2) * (one - r2) * facing;
}

} // namespace

// Both sides of a splat are lit, so a normal counts on the side the others lean to; turned towards
// the viewer instead, the splats just behind a silhouette would cancel those before it. Behind, only
// the pixels whose front lets it through take it in.
template <SplatTile::Layer layer>
[[gnu::always_inline]] inline void SplatTile::blendFragments(std::size_t first, std::size_t last)
{
    const Sums sum = sumsOf(layer);
    const float* frontWeights = planeOf(Plane::weight);
    for (std::size_t k = first; k < last; ++k) {
        const Fragment& f = fragments[k];
        const std::uint32_t i = f.pixel;
        bool shows;
        if constexpr (layer == Layer::front)
            shows = layers.isInFront(i, f.depth);
        else
            shows = layers.isBehind(i, f.depth) & (frontWeights[i] < opaqueWeight);
        // A fragment that does not show adds +0, without a branch: which ones show is hard to guess.
        const float weight = weightAt(f.q, f.a2, ScreenSplat::unpackFacing(f.rgb));
        const float w = shows ? weight : 0.0f;
        sum.weights[i] += w;
        sum.reds[i] += w * float((f.rgb >> 16) & 0xffu), sum.greens[i] += w * float((f.rgb >> 8) & 0xffu);
        sum.blues[i] += w * float(f.rgb & 0xffu);
        float nx, ny, nz;
        ScreenSplat::unpackNormal(f.normal, nx, ny, nz);
        const float side = sum.xs[i] * nx + sum.ys[i] * ny + sum.zs[i] * nz < 0.0f ? -w : w;
        sum.xs[i] += side * nx, sum.ys[i] += side * ny, sum.zs[i] += side * nz;
        if constexpr (layer == Layer::front)
            sum.depths[i] += w * f.depth;
    }
}

// As blendFragments does it, four pixels at a time. Lanes that do not show add +0, which changes
// no sum: sums start at +0 and never become -0.
template <SplatTile::Layer layer>
[[gnu::always_inline]] inline void SplatTile::blendWide(const WideSplat& wide)
{
    const ScreenSplat& s = *wide.splat;
    float x, y, z;
    ScreenSplat::unpackNormal(s.normal, x, y, z);
    const Floats nx = splat(x), ny = splat(y), nz = splat(z);
    const Floats r = splat(float((s.rgb >> 16) & 0xffu)), g = splat(float((s.rgb >> 8) & 0xffu));
    const Floats b = splat(float(s.rgb & 0xffu)), facing = splat(ScreenSplat::unpackFacing(s.rgb));
    const Sums sum = sumsOf(layer);
    const float* frontWeights = planeOf(Plane::weight);
    forEachFourFragments(s, wide.firstRow, wide.lastRow, [&](int i, int, Ints inside, Floats depth, Floats q, Floats a2) FLOAT_LANES_INLINE {
        Ints shows;
        if constexpr (layer == Layer::front)
            shows = inside & layers.isInFront(std::size_t(i), depth);
        else
            shows = inside & layers.isBehind(std::size_t(i), depth) & (load(frontWeights + i) < opaqueWeight);
        if (!anyOf(shows))
            return;
        const Floats w = onlyWhere(shows, weightAt(q, a2, facing));
        store(sum.weights + i, load(sum.weights + i) + w);
        store(sum.reds + i, load(sum.reds + i) + w * r), store(sum.greens + i, load(sum.greens + i) + w * g);
        store(sum.blues + i, load(sum.blues + i) + w * b);
        const Floats sumX = load(sum.xs + i), sumY = load(sum.ys + i), sumZ = load(sum.zs + i);
        const Floats side = sumX * nx + sumY * ny + sumZ * nz < 0.0f ? -w : w;
        store(sum.xs + i, sumX + side * nx), store(sum.ys + i, sumY + side * ny), store(sum.zs + i, sumZ + side * nz);
        if constexpr (layer == Layer::front)
            store(sum.depths + i, load(sum.depths + i) + onlyWhere(shows, w * depth));
    });
}

// In the order of the splats, which is every pixel's order of its fragments.
template <SplatTile::Layer layer>
[[gnu::always_inline]] inline void SplatTile::blendLayer()
{
    std::size_t next = 0;
    for (const WideSplat& wide : wideSplats) {
        blendFragments<layer>(next, wide.fragmentsBefore);
        next = wide.fragmentsBefore;
        blendWide<layer>(wide);
    }
    blendFragments<layer>(next, nOfFragments);
}

// Inside a surface every pixel's front is opaque, and the walk behind it is left out. Pixels that
// nothing covers have nothing behind either.
[[gnu::always_inline]] inline bool SplatTile::frontIsSeeThroughSomewhere() const
{
    const float* weights = planeOf(Plane::weight);
    const std::size_t nOfPixels = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < nOfPixels; i += lanes) {
        const Floats w = load(weights + i);
        const Ints real = Ints{0, 1, 2, 3} + int(i) < int(nOfPixels);
        if (anyOf(real & (w > 0.0f) & (w < opaqueWeight)))
            return true;
    }
    return false;
}

FLOAT_LANES_ALSO_FOR_AVX2 void SplatTile::blendTile()
{
    blendLayer<Layer::front>();
    behindBlended = frontIsSeeThroughSomewhere();
    if (behindBlended)
        blendLayer<Layer::behind>();
}

namespace {

// A layer of four pixels shaded: its colour in channel units, and how much of what lies behind it
// it covers.
struct LitLayer
{
    Floats red, green, blue, alpha;
};

// rayX, rayY: the pixels' view rays (0 in orthographic projection, where they all run along -z).
FLOAT_LANES_INLINE inline LitLayer lightLayer(const float* const (&planes)[7], std::size_t i, Floats rayX, Floats rayY,
                                              const Vector3D* fixedLightInEye)
{
    const Floats w = load(planes[0] + i);
    const Floats inverseWeight = 1.0f / w;
    const Floats nx = load(planes[4] + i), ny = load(planes[5] + i), nz = load(planes[6] + i);
    Floats cosine;
    if (fixedLightInEye) {
        const Floats lengths = nx * nx + ny * ny + nz * nz;
        const Vector3D& l = *fixedLightInEye;
        cosine = lengths > 0.0f ? (nx * l.x + ny * l.y + nz * l.z) / squareRoot(lengths) : splat(1.0f);
    } else {
        // The light and the eye sit together: the cosine is that of the normal with the view ray.
        const Floats lengths = (nx * nx + ny * ny + nz * nz) * (rayX * rayX + rayY * rayY + 1.0f);
        cosine = lengths > 0.0f ? (nz - rayX * nx - rayY * ny) / squareRoot(lengths) : splat(1.0f);
    }
    Floats diffuse, highlight;
    SurfelShader::light(cosine, diffuse, highlight);
    auto channel = [&](const float* sums) FLOAT_LANES_INLINE {
        const Floats lit = load(sums + i) * inverseWeight * diffuse + highlight;
        return 255.0f < lit ? splat(255.0f) : lit;
    };
    const Floats opacity = w * (1.0f / SplatTile::opaqueWeight);
    return LitLayer{channel(planes[1]), channel(planes[2]), channel(planes[3]),
                    1.0f < opacity ? splat(1.0f) : opacity};
}

// Lays the layer over what lies behind it, in channel units.
FLOAT_LANES_INLINE inline Floats over(Floats layer, Floats alpha, Floats behind)
{
    return behind + (layer - behind) * alpha;
}

FLOAT_LANES_INLINE inline Ints toChannel(Floats value)
{
    return __builtin_convertvector(value + 0.5f, Ints) & 0xff;
}

} // namespace

// Where the front lets it through and something lies behind, the surface behind shows, else the
// background.
FLOAT_LANES_ALSO_FOR_AVX2 void SplatTile::resolveBlendedTile(const Camera& camera, const Vector3D* fixedLightInEye,
                                                             const Target& target)
{
    const Sums front = sumsOf(Layer::front), behind = sumsOf(Layer::behind);
    const float* const frontPlanes[7] = {front.weights, front.reds, front.greens, front.blues,
                                         front.xs,      front.ys,   front.zs};
    const float* const behindPlanes[7] = {behind.weights, behind.reds, behind.greens, behind.blues,
                                          behind.xs,      behind.ys,   behind.zs};
    const bool orthographic = camera.isOrthographic();
    for (int y = 0; y < height; ++y) {
        QRgb* line = lineOf(target, y);
        float* depthLine = depthLineOf(target, y);
        const QRgb background = FrameBuffer::getBackgroundColor(top + y, target.height);
        const Floats backgroundRed = splat(float(qRed(background))), backgroundGreen = splat(float(qGreen(background))),
                     backgroundBlue = splat(float(qBlue(background)));
        const Floats rayY = splat(orthographic ? 0.0f : camera.rayY(float(top + y)));
        const std::size_t row = std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; x += int(lanes)) {
            const std::size_t i = row + std::size_t(x);
            const Floats w = load(front.weights + i);
            const Ints covered = w > 0.0f;
            Ints pixels = Ints{} + int(background);
            Floats depths = splat(1.0f);
            if (anyOf(covered)) {
                const Floats rayX = orthographic ? splat(0.0f) : camera.rayX(float(left + x) + laneOffsets);
                const LitLayer lit = lightLayer(frontPlanes, i, rayX, rayY, fixedLightInEye);
                Floats red = backgroundRed, green = backgroundGreen, blue = backgroundBlue;
                if (behindBlended && anyOf(covered & (load(behind.weights + i) > 0.0f))) {
                    const LitLayer back = lightLayer(behindPlanes, i, rayX, rayY, fixedLightInEye);
                    const Ints shows = load(behind.weights + i) > 0.0f;
                    red = shows ? over(back.red, back.alpha, red) : red;
                    green = shows ? over(back.green, back.alpha, green) : green;
                    blue = shows ? over(back.blue, back.alpha, blue) : blue;
                }
                const Ints shaded = int(0xff000000u) | toChannel(over(lit.red, lit.alpha, red)) << 16 |
                                    toChannel(over(lit.green, lit.alpha, green)) << 8 |
                                    toChannel(over(lit.blue, lit.alpha, blue));
                pixels = covered ? shaded : pixels;
                depths = covered ? load(front.depths + i) / w : depths;
            }
            if (x + int(lanes) <= width) {
                store(line + x, pixels);
                store(depthLine + x, depths);
            } else {
                for (int k = 0; x + k < width; ++k) {
                    line[x + k] = QRgb(pixels[k]);
                    depthLine[x + k] = depths[k];
                }
            }
        }
    }
    clearSums();
}

// After the builds they call: clang refuses to make a function multiversioned once it is called.
void SplatTile::addToFront(const ScreenSplat* first, const ScreenSplat* last)
{
    addRunToFront(first, last);
}

void SplatTile::blend()
{
    blendTile();
}

void SplatTile::resolveBlended(const Camera& camera, const Vector3D* fixedLightInEye, const Target& target)
{
    resolveBlendedTile(camera, fixedLightInEye, target);
}

// Only the pixels some splat reached hold sums, and those have a weight: +0 there means +0 in
// every plane of the layer.
void SplatTile::clearSums()
{
    auto clearLayer = [this](Layer layer, std::size_t nOfLayerPlanes) {
        float* weights = planeOf(Plane::weight, layer);
        for (std::size_t i = 0; i < planeSize; i += lanes) {
            if (!anyOf(Ints(load(weights + i)) != 0))
                continue;
            for (std::size_t plane = 0; plane < nOfLayerPlanes; ++plane)
                store(weights + plane * planeSize + i, splat(0.0f));
        }
    };
    clearLayer(Layer::front, nOfFrontPlanes);
    if (behindBlended)
        clearLayer(Layer::behind, nOfBehindPlanes);
    sumsAreZero = true;
}

// Needs no begin call before it and leaves the front and the sums alone, so a clean state carries
// over to the next blended tile.
void SplatTile::resolveEmpty(int tileLeft, int tileTop, int tileWidth, int tileHeight, const Target& target)
{
    place(tileLeft, tileTop, tileWidth, tileHeight);
    for (int y = 0; y < height; ++y)
        FrameBuffer::fillBackgroundRow(width, top + y, target.height, lineOf(target, y), depthLineOf(target, y));
}

void SplatTile::addNearest(const ScreenSplat* first, const ScreenSplat* last)
{
    std::uint64_t* cells = nearest.data();
    for (const ScreenSplat* s = first; s != last; ++s)
        forEachFragment(*s, [cells, rgb = s->rgb](int i, float depth, float, float) {
            // The minimum of packed values keeps the nearest fragment without a separate depth
            // test, and comes out the same in any order of the splats.
            cells[i] = std::min(cells[i], FrameBuffer::pack(depth, rgb));
        });
}

// Needs no clearing afterwards, since beginNearest refills every cell.
void SplatTile::resolveNearest(const Target& target) const
{
    for (int y = 0; y < height; ++y)
        FrameBuffer::resolveRow(nearest.data() + std::size_t(y) * std::size_t(width), width, top + y, target.height,
                                lineOf(target, y), depthLineOf(target, y));
}
