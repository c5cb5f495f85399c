#include "SplatTile.h"

#include "Camera.h"
#include "FloatLanes.h"
#include "FrameBuffer.h"
#include "SurfelShader.h"

#include <algorithm>
#include <cmath>
#include <limits>

template <class F>
void SplatTile::forEachFragment(const ScreenSplat& s, F&& f) const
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

void SplatTile::place(int tileLeft, int tileTop, int tileWidth, int tileHeight)
{
    left = tileLeft, top = tileTop, width = tileWidth, height = tileHeight;
}

void SplatTile::beginBlended(int tileLeft, int tileTop, int tileWidth, int tileHeight)
{
    place(tileLeft, tileTop, tileWidth, tileHeight);
    const std::size_t n = std::size_t(width) * std::size_t(height);
    // Rows are read four pixels at a time, up to three past the last.
    front.assign(n + FloatLanes::lanes - 1, std::numeric_limits<float>::infinity());
    sums.assign(n, Sums{});
    fragments.clear();
}

void SplatTile::beginNearest(int tileLeft, int tileTop, int tileWidth, int tileHeight)
{
    place(tileLeft, tileTop, tileWidth, tileHeight);
    nearest.assign(std::size_t(width) * std::size_t(height), FrameBuffer::background);
}

// The front only comes nearer: what lies behind it now never shows, and is dropped at once.
void SplatTile::addToFront(const ScreenSplat* first, const ScreenSplat* last)
{
    float* depths = front.data();
    for (const ScreenSplat* s = first; s != last; ++s) {
        if (std::min<int>(s->x1, left + width - 1) - std::max<int>(s->x0, left) >= 2) {
            addWideToFront(*s);
            continue;
        }
        forEachFragment(*s, [&, tolerance = s->tolerance](int i, float depth, float q, float a2) {
            if (depth > depths[i])
                return;
            depths[i] = std::min(depths[i], depth + tolerance);
            fragments.push_back(Fragment{depth, q, a2, std::uint32_t(i), s->rgb, s->normal});
        });
    }
}

// As forEachFragment and addToFront do it, four pixels of a row at a time.
void SplatTile::addWideToFront(const ScreenSplat& s)
{
    using namespace FloatLanes;
    float* depths = front.data();
    const Floats infinity = splat(std::numeric_limits<float>::infinity());
    const int x0 = std::max<int>(s.x0, left), x1 = std::min<int>(s.x1, left + width - 1);
    const int y0 = std::max<int>(s.y0, top), y1 = std::min<int>(s.y1, top + height - 1);
    for (int y = y0; y <= y1; ++y) {
        const float dv = float(y) - s.centreY;
        const float l1Row = s.l1y * dv, l2Row = s.l2y * dv, aRow = 1.0f + s.ay * dv, depthRow = s.d0 + s.dy * dv;
        const int row = (y - top) * width - left;
        for (int x = x0; x <= x1; x += int(lanes)) {
            const Floats du = Floats{float(x), float(x + 1), float(x + 2), float(x + 3)} - s.centreX;
            const Floats l1 = l1Row + s.l1x * du, l2 = l2Row + s.l2x * du, a = aRow + s.ax * du;
            const Floats q = l1 * l1 + l2 * l2, a2 = a * a;
            const Floats depth = depthRow + s.dx * du;
            const Floats current = load(depths + row + x);
            const Ints shows = (q <= a2) & (depth >= 0.0f) & (depth < 1.0f) & (depth <= current) &
                               (Ints{0, 1, 2, 3} + x <= x1);
            if (!(shows[0] | shows[1] | shows[2] | shows[3]))
                continue;
            const Floats candidate = shows ? depth + s.tolerance : infinity;
            store(depths + row + x, candidate < current ? candidate : current);
            for (int k = 0; k < int(lanes); ++k)
                if (shows[k])
                    fragments.push_back(Fragment{depth[k], q[k], a2[k], std::uint32_t(row + x + k), s.rgb, s.normal});
        }
    }
}

void SplatTile::blend()
{
    const float* depths = front.data();
    Sums* pixels = sums.data();
    for (const Fragment& f : fragments) {
        if (f.depth > depths[f.pixel])
            continue;
        const float r2 = std::min(f.q / f.a2, 1.0f);
        const float w = (1.0f - r2) * (1.0f - r2);
        Sums& sum = pixels[f.pixel];
        sum.weight += w;
        sum.red += w * float((f.rgb >> 16) & 0xffu), sum.green += w * float((f.rgb >> 8) & 0xffu);
        sum.blue += w * float(f.rgb & 0xffu);
        float nx, ny, nz;
        ScreenSplat::unpackNormal(f.normal, nx, ny, nz);
        // Both sides of a splat are lit, so a normal counts on the side the others lean to; turned
        // towards the viewer instead, the splats just behind a silhouette would cancel those before it.
        const float side = sum.nx * nx + sum.ny * ny + sum.nz * nz < 0.0f ? -w : w;
        sum.nx += side * nx, sum.ny += side * ny, sum.nz += side * nz;
        sum.depth += w * f.depth;
    }
}

void SplatTile::resolveBlended(const Camera& camera, const Target& target) const
{
    for (int y = 0; y < height; ++y) {
        QRgb* line = lineOf(target, y);
        float* depthLine = depthLineOf(target, y);
        const QRgb background = FrameBuffer::getBackgroundColor(top + y, target.height);
        const float backgroundRed = float(qRed(background)), backgroundGreen = float(qGreen(background)),
                    backgroundBlue = float(qBlue(background));
        const float rayY = camera.rayY(float(top + y));
        for (int x = 0; x < width; ++x) {
            const Sums& sum = sums[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            if (!(sum.weight > 0.0f)) {
                line[x] = background;
                depthLine[x] = 1.0f;
                continue;
            }
            const float inverseWeight = 1.0f / sum.weight;
            const float rayX = camera.rayX(float(left + x));
            // The light and the eye sit together: the cosine is that of the normal with the view ray.
            const float lengths =
                (sum.nx * sum.nx + sum.ny * sum.ny + sum.nz * sum.nz) * (rayX * rayX + rayY * rayY + 1.0f);
            const float cosine = lengths > 0.0f ? (sum.nz - rayX * sum.nx - rayY * sum.ny) / std::sqrt(lengths) : 1.0f;
            const SurfelShader::Light light = SurfelShader::light(cosine);
            const float alpha = std::min(sum.weight * (1.0f / opaqueWeight), 1.0f);
            auto channel = [&](float albedo, float behind) {
                const float lit = std::min(albedo * inverseWeight * light.diffuse + light.highlight, 255.0f);
                return int(behind + (lit - behind) * alpha + 0.5f);
            };
            line[x] = qRgb(channel(sum.red, backgroundRed), channel(sum.green, backgroundGreen),
                           channel(sum.blue, backgroundBlue));
            depthLine[x] = sum.depth * inverseWeight;
        }
    }
}

void SplatTile::resolveEmpty(int tileLeft, int tileTop, int tileWidth, int tileHeight, const Target& target)
{
    place(tileLeft, tileTop, tileWidth, tileHeight);
    for (int y = 0; y < height; ++y) {
        std::fill_n(lineOf(target, y), width, FrameBuffer::getBackgroundColor(top + y, target.height));
        std::fill_n(depthLineOf(target, y), width, 1.0f);
    }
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
