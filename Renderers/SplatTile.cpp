#include "SplatTile.h"

#include "Camera.h"
#include "FrameBuffer.h"
#include "SurfelShader.h"

#include <algorithm>
#include <limits>

using namespace FloatLanes;

namespace {

const Floats laneOffsets{0.0f, 1.0f, 2.0f, 3.0f};

} // namespace

template <class F>
[[gnu::always_inline]] inline void SplatTile::forEachFragment(const ScreenSplat& s, F&& f) const
{
    const int x0 = std::max<int>(s.x0, left), x1 = std::min<int>(s.x1, left + width - 1);
    const int y0 = std::max<int>(s.y0, top), y1 = std::min<int>(s.y1, top + height - 1);
    for (int y = y0; y <= y1; ++y) {
        const float dv = float(y) - s.centreY;
        const float l1Row = s.l1y * dv, l2Row = s.l2y * dv, aRow = 1.0f + s.ay * dv, depthRow = s.d0 + s.dy * dv;
        const int row = (y - top) * width - left;
        for (int x = x0; x <= x1; ++x) {
            const float du = float(x) - s.centreX;
            const float l1 = l1Row + s.l1x * du, l2 = l2Row + s.l2x * du, a = aRow + s.ax * du;
            const float q = l1 * l1 + l2 * l2, a2 = a * a;
            if (q > a2)
                continue;
            const float depth = depthRow + s.dx * du;
            if (depth >= 0.0f && depth < 1.0f)
                f(row + x, depth, q, a2);
        }
    }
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
        const float dv = float(y) - centreY;
        const Floats l1Row = splat(l1y * dv), l2Row = splat(l2y * dv), aRow = splat(1.0f + ay * dv);
        const Floats depthRow = splat(d0 + dy * dv);
        const int row = (y - tileTop) * tileWidth - tileLeft;
        Floats xs = firstX;
        for (int x = x0; x <= x1; x += int(lanes), xs += float(lanes)) {
            const Floats du = xs - centreX;
            const Floats l1 = l1Row + l1x * du, l2 = l2Row + l2x * du, a = aRow + ax * du;
            const Floats q = l1 * l1 + l2 * l2, a2 = a * a;
            const Floats depth = depthRow + dx * du;
            const Ints inside = (q <= a2) & (depth >= 0.0f) & (depth < 1.0f) & (xs <= lastX);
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
    front.assign(planeSize, std::numeric_limits<float>::infinity());
    if (!sumsAreZero)
        std::fill(sums.begin(), sums.end(), 0.0f);
    if (sums.size() < nOfPlanes * planeSize)
        sums.resize(nOfPlanes * planeSize, 0.0f);
    sumsAreZero = false;
    fragments.clear();
    wideSplats.clear();
}

void SplatTile::beginNearest(int tileLeft, int tileTop, int tileWidth, int tileHeight)
{
    place(tileLeft, tileTop, tileWidth, tileHeight);
    nearest.assign(std::size_t(width) * std::size_t(height), FrameBuffer::background);
}

// Pixels are walked one at a time for splats this narrow: four at a time would mostly walk past them.
[[gnu::always_inline]] inline bool SplatTile::isNarrow(const ScreenSplat& s) const
{
    return std::min<int>(s.x1, left + width - 1) - std::max<int>(s.x0, left) < 2;
}

// The front only comes nearer, so what lies behind it as it stands never shows and is dropped at
// once. Fragments further behind than their splat's tolerance do not lower it, so the front comes
// out the same in any order of the splats.
[[gnu::always_inline]] inline void SplatTile::addNarrowToFront(const ScreenSplat& s)
{
    float* depths = front.data();
    forEachFragment(s, [&, tolerance = s.tolerance](int i, float depth, float q, float a2) FLOAT_LANES_INLINE {
        if (depth > depths[i])
            return;
        depths[i] = std::min(depths[i], depth + tolerance);
        fragments.push_back(Fragment{depth, q, a2, std::uint32_t(i), s.rgb, s.normal});
    });
}

// A wide splat keeps no fragments: blending walks its pixels again, in the rows where it reached
// the front, if it did.
[[gnu::always_inline]] inline void SplatTile::addWideToFront(const ScreenSplat& s)
{
    float* depths = front.data();
    const Floats infinity = splat(std::numeric_limits<float>::infinity()), tolerance = splat(s.tolerance);
    int firstRow = std::numeric_limits<int>::max(), lastRow = 0;
    forEachFourFragments(s, std::max<int>(s.y0, top), std::min<int>(s.y1, top + height - 1),
                         [&](int i, int y, Ints inside, Floats depth, Floats, Floats) FLOAT_LANES_INLINE {
                             const Floats current = load(depths + i);
                             const Ints shows = inside & (depth <= current);
                             if (!anyOf(shows))
                                 return;
                             firstRow = std::min(firstRow, y), lastRow = y;
                             const Floats candidate = shows ? depth + tolerance : infinity;
                             store(depths + i, candidate < current ? candidate : current);
                         });
    if (firstRow <= lastRow)
        wideSplats.push_back(WideSplat{&s, fragments.size(), firstRow, lastRow});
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

// Both sides of a splat are lit, so a normal counts on the side the others lean to; turned towards
// the viewer instead, the splats just behind a silhouette would cancel those before it.
[[gnu::always_inline]] inline void SplatTile::blendFragments(std::size_t first, std::size_t last)
{
    const float* depths = front.data();
    float *weights = planeOf(Plane::weight), *reds = planeOf(Plane::red), *greens = planeOf(Plane::green);
    float *blues = planeOf(Plane::blue), *xs = planeOf(Plane::normalX), *ys = planeOf(Plane::normalY);
    float *zs = planeOf(Plane::normalZ), *depthSums = planeOf(Plane::depth);
    for (std::size_t k = first; k < last; ++k) {
        const Fragment& f = fragments[k];
        const std::uint32_t i = f.pixel;
        if (f.depth > depths[i])
            continue;
        const float r2 = std::min(f.q / f.a2, 1.0f);
        const float w = (1.0f - r2) * (1.0f - r2);
        weights[i] += w;
        reds[i] += w * float((f.rgb >> 16) & 0xffu), greens[i] += w * float((f.rgb >> 8) & 0xffu);
        blues[i] += w * float(f.rgb & 0xffu);
        float nx, ny, nz;
        ScreenSplat::unpackNormal(f.normal, nx, ny, nz);
        const float side = xs[i] * nx + ys[i] * ny + zs[i] * nz < 0.0f ? -w : w;
        xs[i] += side * nx, ys[i] += side * ny, zs[i] += side * nz;
        depthSums[i] += w * f.depth;
    }
}

// As blendFragments does it, four pixels at a time. Lanes that do not show add +0, which changes
// no sum: sums start at +0 and never become -0.
[[gnu::always_inline]] inline void SplatTile::blendWide(const WideSplat& wide)
{
    const ScreenSplat& s = *wide.splat;
    float x, y, z;
    ScreenSplat::unpackNormal(s.normal, x, y, z);
    const Floats nx = splat(x), ny = splat(y), nz = splat(z);
    const Floats r = splat(float((s.rgb >> 16) & 0xffu)), g = splat(float((s.rgb >> 8) & 0xffu));
    const Floats b = splat(float(s.rgb & 0xffu));
    const float* depths = front.data();
    float *weights = planeOf(Plane::weight), *reds = planeOf(Plane::red), *greens = planeOf(Plane::green);
    float *blues = planeOf(Plane::blue), *xs = planeOf(Plane::normalX), *ys = planeOf(Plane::normalY);
    float *zs = planeOf(Plane::normalZ), *depthSums = planeOf(Plane::depth);
    forEachFourFragments(s, wide.firstRow, wide.lastRow, [&](int i, int, Ints inside, Floats depth, Floats q, Floats a2) FLOAT_LANES_INLINE {
        const Ints shows = inside & (depth <= load(depths + i));
        if (!anyOf(shows))
            return;
        Floats r2 = q / a2;
        r2 = 1.0f < r2 ? splat(1.0f) : r2;
        const Floats w = onlyWhere(shows, (1.0f - r2) * (1.0f - r2));
        store(weights + i, load(weights + i) + w);
        store(reds + i, load(reds + i) + w * r), store(greens + i, load(greens + i) + w * g);
        store(blues + i, load(blues + i) + w * b);
        const Floats sumX = load(xs + i), sumY = load(ys + i), sumZ = load(zs + i);
        const Floats side = sumX * nx + sumY * ny + sumZ * nz < 0.0f ? -w : w;
        store(xs + i, sumX + side * nx), store(ys + i, sumY + side * ny), store(zs + i, sumZ + side * nz);
        store(depthSums + i, load(depthSums + i) + onlyWhere(shows, w * depth));
    });
}

// In the order of the splats, which is every pixel's order of its fragments.
FLOAT_LANES_ALSO_FOR_AVX2 void SplatTile::blendTile()
{
    std::size_t next = 0;
    for (const WideSplat& wide : wideSplats) {
        blendFragments(next, wide.fragmentsBefore);
        next = wide.fragmentsBefore;
        blendWide(wide);
    }
    blendFragments(next, fragments.size());
}

FLOAT_LANES_ALSO_FOR_AVX2 void SplatTile::resolveBlendedTile(const Camera& camera, const Vector3D* fixedLightInEye,
                                                             const Target& target)
{
    const float *weights = planeOf(Plane::weight), *reds = planeOf(Plane::red), *greens = planeOf(Plane::green), *blues = planeOf(Plane::blue);
    const float *xs = planeOf(Plane::normalX), *ys = planeOf(Plane::normalY), *zs = planeOf(Plane::normalZ);
    const float* depthSums = planeOf(Plane::depth);
    for (int y = 0; y < height; ++y) {
        QRgb* line = lineOf(target, y);
        float* depthLine = depthLineOf(target, y);
        const QRgb background = FrameBuffer::getBackgroundColor(top + y, target.height);
        const float backgroundRed = float(qRed(background)), backgroundGreen = float(qGreen(background)),
                    backgroundBlue = float(qBlue(background));
        // Orthographic rays all run along -z.
        const bool orthographic = camera.isOrthographic();
        const float rayY = orthographic ? 0.0f : camera.rayY(float(top + y));
        const std::size_t row = std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; x += int(lanes)) {
            const std::size_t i = row + std::size_t(x);
            const Floats w = load(weights + i);
            const Ints covered = w > 0.0f;
            Ints pixels = Ints{} + int(background);
            Floats depths = splat(1.0f);
            if (anyOf(covered)) {
                const Floats inverseWeight = 1.0f / w;
                const Floats rayX = orthographic ? splat(0.0f) : camera.rayX(float(left + x) + laneOffsets);
                const Floats nx = load(xs + i), ny = load(ys + i), nz = load(zs + i);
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
                const Floats opacity = w * (1.0f / opaqueWeight);
                const Floats alpha = 1.0f < opacity ? splat(1.0f) : opacity;
                auto channel = [&](Floats albedo, float behind) {
                    Floats lit = albedo * inverseWeight * diffuse + highlight;
                    lit = 255.0f < lit ? splat(255.0f) : lit;
                    return __builtin_convertvector(behind + (lit - behind) * alpha + 0.5f, Ints) & 0xff;
                };
                const Ints shaded = int(0xff000000u) | channel(load(reds + i), backgroundRed) << 16 |
                                    channel(load(greens + i), backgroundGreen) << 8 |
                                    channel(load(blues + i), backgroundBlue);
                pixels = covered ? shaded : pixels;
                depths = covered ? load(depthSums + i) * inverseWeight : depths;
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
// every plane.
void SplatTile::clearSums()
{
    float* weights = planeOf(Plane::weight);
    for (std::size_t i = 0; i < planeSize; i += lanes) {
        if (!anyOf(Ints(load(weights + i)) != 0))
            continue;
        for (std::size_t plane = 0; plane < nOfPlanes; ++plane)
            store(weights + plane * planeSize + i, splat(0.0f));
    }
    sumsAreZero = true;
}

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
            cells[i] = std::min(cells[i], FrameBuffer::pack(depth, rgb));
        });
}

void SplatTile::resolveNearest(const Target& target) const
{
    for (int y = 0; y < height; ++y)
        FrameBuffer::resolveRow(nearest.data() + std::size_t(y) * std::size_t(width), width, top + y, target.height,
                                lineOf(target, y), depthLineOf(target, y));
}
