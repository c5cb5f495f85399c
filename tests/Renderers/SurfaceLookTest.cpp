#include "Camera.h"
#include "RenderFixture.h"
#include "SurfelShader.h"

#include <cmath>
#include <vector>

namespace {

constexpr float radius = 100.0f;
constexpr float bumpHeight = 0.03f * radius;
constexpr int side = 480;
constexpr float distance = 460.0f;
constexpr QRgb albedo = qRgb(200, 185, 160);

// A sphere with smooth bumps: |p| = radius + bumpHeight g(p / |p|).
float bumps(const Vector3D& q)
{
    return std::sin(11.0f * q.x) * std::sin(9.0f * q.y) * std::sin(7.0f * q.z + 0.5f);
}

Vector3D bumpsGradient(const Vector3D& q)
{
    const float sx = std::sin(11.0f * q.x), sy = std::sin(9.0f * q.y), sz = std::sin(7.0f * q.z + 0.5f);
    return Vector3D(11.0f * std::cos(11.0f * q.x) * sy * sz, 9.0f * sx * std::cos(9.0f * q.y) * sz,
                    7.0f * sx * sy * std::cos(7.0f * q.z + 0.5f));
}

// The implicit function |p| - radius - bumpHeight g(p / |p|) and its gradient.
float implicit(const Vector3D& p)
{
    const float length = p.getLength();
    return length - radius - bumpHeight * bumps(p / length);
}

Vector3D surfaceNormal(const Vector3D& p)
{
    const float length = p.getLength();
    const Vector3D q = p / length;
    const Vector3D g = bumpsGradient(q);
    Vector3D n = q - (g - q * Vector3D::dotProduct(q, g)) * (bumpHeight / length);
    n.normalize();
    return n;
}

struct Shot
{
    QImage frame;
    // Where the surface shows.
    std::vector<bool> surface;
};

// The same surface ray cast per pixel, lit as the smooth shading lights it: the look to aim at.
Shot rayCast(const Camera& camera)
{
    Shot shot{QImage(side, side, QImage::Format_RGB32), std::vector<bool>(std::size_t(side) * side)};
    const Vector3D eye(0, 0, distance);
    const float outer = radius + bumpHeight;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Vector3D d(camera.rayX(float(x)), camera.rayY(float(y)), -1.0f);
            d.normalize();
            shot.frame.setPixel(x, y, FrameBuffer::getBackgroundColor(y, side));
            // Enter the bounding sphere, then trace: the implicit function changes by less than
            // 1.5 per unit along the ray.
            const float b = Vector3D::dotProduct(eye, d), c = eye.getSquaredLength() - outer * outer;
            if (b * b - c <= 0.0f)
                continue;
            float t = -b - std::sqrt(b * b - c);
            const float exit = -b + std::sqrt(b * b - c);
            float f = implicit(eye + d * t);
            while (f > 1e-3f && t < exit) {
                t += f / 1.5f;
                f = implicit(eye + d * t);
            }
            if (t >= exit)
                continue;
            const Vector3D n = surfaceNormal(eye + d * t);
            const SurfelShader::Light light = SurfelShader::light(Vector3D::dotProduct(n, d));
            auto channel = [&](int value) {
                return std::min(int(float(value) * light.diffuse + light.highlight + 0.5f), 255);
            };
            shot.frame.setPixel(x, y, qRgb(channel(qRed(albedo)), channel(qGreen(albedo)), channel(qBlue(albedo))));
            shot.surface[std::size_t(y) * side + std::size_t(x)] = true;
        }
    return shot;
}

// Over the pixels where either shot shows the surface, in dB.
double peakSignalToNoise(const Shot& a, const Shot& b)
{
    double squares = 0.0;
    long n = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::size_t i = std::size_t(y) * side + std::size_t(x);
            if (!a.surface[i] && !b.surface[i])
                continue;
            const QRgb p = a.frame.pixel(x, y), q = b.frame.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                squares += double(d) * d;
            n += 3;
        }
    return n == 0 ? 0.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / std::max(squares, 1e-9));
}

} // namespace

class SurfaceLookTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        view->resize(side, side);
    }

    // n points with normals on the bumpy sphere; axes of 2.2 times the mean spacing, about what the
    // reader gives points with normals (1.5 times the distance to the sixth neighbour).
    static void addBumpySphere(int n)
    {
        addSpiral("bumpy sphere", n, radius, 2.2f, albedo,
                  [](const Vector3D& direction, Vector3D& position, Vector3D& normal) {
                      position = direction * (radius + bumpHeight * bumps(direction));
                      normal = surfaceNormal(position);
                  });
    }

    // A smaller bumpy sphere in front of the first, across its outline, with a share of the points
    // by area: where it passes in front, its rim lies over the first.
    static void addBumpySphereInFront(int n)
    {
        Object* head = addSpiral("bumpy sphere in front", n, 0.5f * radius, 2.2f, albedo,
                                 [](const Vector3D& direction, Vector3D& position, Vector3D& normal) {
                                     const Vector3D q = direction * (radius + bumpHeight * bumps(direction));
                                     position = q * 0.5f;
                                     normal = surfaceNormal(q);
                                 });
        MyDataTypes::TransformationMatrix16f m;
        MtrCreateTranslation4x4f(0.75f * radius, 0.45f * radius, 0.9f * radius, m);
        head->setObjectTransformation(m);
    }

    Shot shoot(int nOfSurfels, SplatRenderer::Shading shading, bool withOneInFront = false)
    {
        Scene::getInstance()->removeAllObjects();
        addBumpySphere(withOneInFront ? nOfSurfels * 4 / 5 : nOfSurfels);
        if (withOneInFront)
            addBumpySphereInFront(nOfSurfels / 5);
        lookFromDistance(distance);
        splat->setShading(shading);
        render(splat.get());
        Shot shot{view->getFrame().copy(), std::vector<bool>(std::size_t(side) * side)};
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                shot.surface[std::size_t(y) * side + std::size_t(x)] = splat->getDepth(x, y) < 1.0f;
        return shot;
    }
};

// Thirty thousand points with normals look like the surface they sample: like a million of them
// (48 dB), and the million like the surface itself (60 dB against it ray cast). Flat splats, each
// lit as a whole, give 32 dB for the first: every splat shows as a facet of its own.
TEST_F(SurfaceLookTest, SparseAndDenseSamplingsOfASmoothSurfaceLookAlike)
{
    const Shot sparse = shoot(30000, SplatRenderer::Shading::smooth);
    const Shot dense = shoot(1000000, SplatRenderer::Shading::smooth);
    EXPECT_GT(peakSignalToNoise(sparse, dense), 40.0);
    const Shot reference = rayCast(Transformer::getSceneTransformer()->getCamera());
    EXPECT_GT(peakSignalToNoise(dense, reference), 45.0) << "the dense sampling keeps the shading of the bumps";
}

// The same where one part passes in front of another (37.8 dB; 37.4 when the nearer sphere's rim
// lay over the background, a dark ring over the one behind).
TEST_F(SurfaceLookTest, SparseAndDenseSamplingsLookAlikeWhereOnePartPassesInFrontOfAnother)
{
    const Shot sparse = shoot(30000, SplatRenderer::Shading::smooth, true);
    const Shot dense = shoot(1000000, SplatRenderer::Shading::smooth, true);
    EXPECT_GT(peakSignalToNoise(sparse, dense), 37.5);
}
