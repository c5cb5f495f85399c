/*
 * Maps each vertex property to a target once, so that readers can decode rows without looking up
 * names. The constructor fixes the mapping and decides which groups are complete. allocate() must
 * then size the cloud's arrays before store() fills them, and both test the same flags; attributes
 * the file lacks are left alone.
 */
#include "PlyVertexLayout.h"

#include "PrintableText.h"
#include "ReadError.h"

#include <algorithm>
#include <cmath>

namespace {

using Type = PlyHeader::Type;
using Target = PlyVertexLayout::Target;
using enum PlyVertexLayout::Target;

struct TargetName
{
    const char* name;
    PlyVertexLayout::Target target;
};

constexpr TargetName targetNames[] = {
    {"x", X}, {"y", Y}, {"z", Z}, {"nx", NX}, {"ny", NY}, {"nz", NZ},
    {"normal_x", NX}, {"normal_y", NY}, {"normal_z", NZ},
    {"red", Red}, {"green", Green}, {"blue", Blue}, {"alpha", Alpha},
    {"diffuse_red", Red}, {"diffuse_green", Green}, {"diffuse_blue", Blue},
    {"r", Red}, {"g", Green}, {"b", Blue}, {"a", Alpha},
    {"radius", Radius},
    {"axis1_x", A1X}, {"axis1_y", A1Y}, {"axis1_z", A1Z}, {"axis2_x", A2X}, {"axis2_y", A2Y}, {"axis2_z", A2Z},
    {"flags", Flags},
};

Target targetOf(const PlyHeader::Property& p)
{
    if (p.isList)
        return Unused;
    for (const TargetName& t : targetNames)
        if (p.name == t.name)
            return t.target;
    return Unused;
}

std::uint8_t colorChannel(double v, Type type)
{
    // Floats are taken as 0 to 1 and 16-bit values as 0 to 65535: 0.5 becomes 127.5 and rounds to
    // 128, and 65535 / 257 is 255. Other types are used as they are and clamped.
    if (PlyHeader::isFloating(type))
        v *= 255.0;
    else if (type == Type::UInt16)
        v /= 257.0;
    // Written as a negation so that NaN also gives 0; a test for v <= 0 would let it through to
    // the rounding.
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : std::uint8_t(std::lround(v));
}

} // namespace

PlyVertexLayout::PlyVertexLayout(const PlyHeader::Element& vertex, QStringList& warnings)
{
    for (const PlyHeader::Property& p : vertex.properties) {
        const Target t = targetOf(p);
        // Unused is -1, so it must be ruled out before it indexes present. Aliases share a target:
        // with both red and diffuse_red, the second becomes unused.
        if (t != Unused && present[t])
            warnings << QStringLiteral("vertex property '%1' given twice; the first is used").arg(PrintableText::of(p.name));
        const Target used = t != Unused && !present[t] ? t : Unused;
        // Unused properties get an entry too, which keeps getTarget() in step with property
        // positions.
        propertyTargets.push_back(used);
        if (used != Unused) {
            present[used] = true;
            types[used] = p.type;
        }
    }
    for (const char* axis : {"x", "y", "z"})
        if (vertex.indexOf(axis) < 0)
            throw ReadError(QStringLiteral("the vertex element has no property '%1'").arg(QLatin1String(axis)));
    hasNormals = group(NX, NZ, "normals (nx ny nz)", warnings);
    hasColors = group(Red, Blue, "colours (red green blue)", warnings);
    hasAlpha = hasColors && present[Alpha];
    hasAxes = group(A1X, A2Z, "tangent axes (axis1_* axis2_*)", warnings);
}

bool PlyVertexLayout::group(Target first, Target last, const char* what, QStringList& warnings) const
{
    int n = 0;
    // Relies on the enum keeping each group contiguous: NX to NZ is 3 targets, A1X to A2Z is 6.
    // With just nx and ny, n is 2 and a warning is added; with none, the result is false without a
    // warning.
    for (int t = first; t <= last; ++t)
        n += present[t] ? 1 : 0;
    if (n > 0 && n < last - first + 1)
        warnings << QStringLiteral("%1 ignored: not all of them are present").arg(QLatin1String(what));
    return n == last - first + 1;
}

void PlyVertexLayout::allocate(PointCloud& cloud, std::size_t n) const
{
    cloud.positions.resize(n);
    if (hasNormals)
        cloud.normals.resize(n);
    if (hasColors)
        cloud.colors.resize(n);
    if (present[Radius])
        cloud.radii.resize(n);
    if (hasAxes) {
        cloud.axisOne.resize(n);
        cloud.axisTwo.resize(n);
    }
    if (present[Flags])
        cloud.flags.resize(n);
}

// Writes entry i of the arrays and nothing else, so different rows may be stored from different
// threads.
void PlyVertexLayout::store(PointCloud& cloud, std::size_t i, const double* v) const
{
    cloud.positions[i] = Vector3D(float(v[X]), float(v[Y]), float(v[Z]));
    if (hasNormals)
        cloud.normals[i] = Vector3D(float(v[NX]), float(v[NY]), float(v[NZ]));
    if (hasColors) {
        const Type* t = types;
        const int alpha = hasAlpha ? colorChannel(v[Alpha], t[Alpha]) : 255;
        cloud.colors[i] = qRgba(colorChannel(v[Red], t[Red]), colorChannel(v[Green], t[Green]),
                                colorChannel(v[Blue], t[Blue]), alpha);
    }
    if (present[Radius])
        cloud.radii[i] = float(v[Radius]);
    if (hasAxes) {
        cloud.axisOne[i] = Vector3D(float(v[A1X]), float(v[A1Y]), float(v[A1Z]));
        cloud.axisTwo[i] = Vector3D(float(v[A2X]), float(v[A2Y]), float(v[A2Z]));
    }
    // NaN and negative values fail the comparison and give 0; the upper clamp keeps the cast in
    // range.
    if (present[Flags])
        cloud.flags[i] = v[Flags] > 0 ? std::uint32_t(std::min(v[Flags], 4294967295.0)) : 0u;
}
