#include "SampleModel.h"

#include "Object.h"

#include <QColor>

#include <cmath>

namespace {

// The bar's extent: long along x so that fixing one end and lifting the other bends it.
constexpr float lengthX = 4.0f, depthY = 1.0f, heightZ = 1.0f;

QRgb patternColour(const Vector3D& p)
{
    // A rainbow along the bar with a fine checkerboard over it, so that stretching shows.
    const float hue = (p.x + 0.5f * lengthX) / lengthX;
    const int checker = (int(std::floor(p.x * 8.0f)) + int(std::floor(p.y * 8.0f)) + int(std::floor(p.z * 8.0f))) & 1;
    const QColor colour = QColor::fromHsvF(0.8f * hue, 0.65f, checker ? 0.95f : 0.7f);
    return colour.rgb();
}

// Samples one face of the bar: origin, two edge vectors, the outward normal.
void sampleFace(Object& object, const Vector3D& origin, const Vector3D& u, const Vector3D& v, const Vector3D& normal,
                float spacing)
{
    const int nU = std::max(1, int(std::lround(u.getLength() / spacing)));
    const int nV = std::max(1, int(std::lround(v.getLength() / spacing)));
    Vector3D axisOne = u * (1.0f / nU);
    Vector3D axisTwo = v * (1.0f / nV);
    // Half axes a little longer than the spacing: neighbouring splats overlap, no holes.
    axisOne *= 0.9f;
    axisTwo *= 0.9f;
    SurfelCollection* surfels = object.getSurfelCollection();
    for (int i = 0; i < nU; ++i)
        for (int j = 0; j < nV; ++j) {
            const Vector3D p = origin + u * ((i + 0.5f) / nU) + v * ((j + 0.5f) / nV);
            surfels->addSurfel(SurfelInterface(p, normal, axisOne, axisTwo, patternColour(p)), false);
        }
}

} // namespace

std::unique_ptr<Object> SampleModel::createBar(unsigned int targetSurfels)
{
    auto object = std::make_unique<Object>("sample-bar");
    const float area = 2.0f * (lengthX * depthY + lengthX * heightZ + depthY * heightZ);
    const float spacing = std::sqrt(area / float(std::max(targetSurfels, 6u)));
    const float x = 0.5f * lengthX, y = 0.5f * depthY, z = 0.5f * heightZ;
    const Vector3D ex(lengthX, 0, 0), ey(0, depthY, 0), ez(0, 0, heightZ);
    object->getSurfelCollection()->reserve(targetSurfels);
    sampleFace(*object, Vector3D(-x, -y, z), ex, ey, Vector3D(0, 0, 1), spacing);
    sampleFace(*object, Vector3D(-x, y, -z), ex, -ey, Vector3D(0, 0, -1), spacing);
    sampleFace(*object, Vector3D(-x, y, -z), ex, ez, Vector3D(0, 1, 0), spacing);
    sampleFace(*object, Vector3D(-x, -y, z), ex, -ez, Vector3D(0, -1, 0), spacing);
    sampleFace(*object, Vector3D(x, -y, -z), ey, ez, Vector3D(1, 0, 0), spacing);
    sampleFace(*object, Vector3D(-x, y, -z), -ey, ez, Vector3D(-1, 0, 0), spacing);
    return object;
}
