#include "Transformer.h"

#include "Configuration.h"
#include "MatrixUtility.h"
#include "Scene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;

// An affine map in double precision, so that a round trip through two maps and their inverses stays
// at float precision however large the scene's coordinates are.
struct Affine
{
    double m[16];

    explicit Affine(const float* f)
    {
        for (int i = 0; i < 16; ++i)
            m[i] = f[i];
    }

    Vector3D point(const Vector3D& p) const
    {
        return Vector3D(float(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]),
                        float(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]),
                        float(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]));
    }
    Vector3D vector(const Vector3D& v) const
    {
        return Vector3D(float(m[0] * v.x + m[4] * v.y + m[8] * v.z), float(m[1] * v.x + m[5] * v.y + m[9] * v.z),
                        float(m[2] * v.x + m[6] * v.y + m[10] * v.z));
    }

    // The inverse of the affine part; a singular map becomes the identity, so callers never see NaN
    // from a degenerate object transformation.
    Affine inverse() const
    {
        const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
        const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
        Affine r = *this;
        if (det == 0.0 || !std::isfinite(det)) {
            const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            return Affine(identity);
        }
        const double s = 1.0 / det;
        r.m[0] = (e * k - f * h) * s;
        r.m[4] = (c * h - b * k) * s;
        r.m[8] = (b * f - c * e) * s;
        r.m[1] = (f * g - d * k) * s;
        r.m[5] = (a * k - c * g) * s;
        r.m[9] = (c * d - a * f) * s;
        r.m[2] = (d * h - e * g) * s;
        r.m[6] = (b * g - a * h) * s;
        r.m[10] = (a * e - b * d) * s;
        for (int row = 0; row < 3; ++row)
            r.m[12 + row] = -(r.m[row] * m[12] + r.m[4 + row] * m[13] + r.m[8 + row] * m[14]);
        r.m[3] = r.m[7] = r.m[11] = 0.0;
        r.m[15] = 1.0;
        return r;
    }
};

Affine sceneToEye()
{
    return Affine(Scene::getInstance()->getTransformationMatrix());
}

Affine activeObjectToScene()
{
    const Object* object = Scene::getInstance()->getActiveObject();
    return object ? Affine(object->getObjectTransformation()) : Affine(MyDataTypes::TransformationMatrix16f());
}

// An empty view port still gets a usable camera (one pixel), so nothing divides by zero.
struct ViewPort
{
    double width, height, focal;

    explicit ViewPort(float fieldOfView)
    {
        const QSize size = Configuration::getInstance()->getViewPortSize();
        width = std::max(size.width(), 1);
        height = std::max(size.height(), 1);
        focal = 0.5 * height / std::tan(0.5 * fieldOfView * degreesToRadians);
    }
    double centreX() const { return 0.5 * width - 0.5; }
    double centreY() const { return 0.5 * height - 0.5; }
};

} // namespace

Transformer* Transformer::getSceneTransformer()
{
    static Transformer* instance = new Transformer();
    return instance;
}

Vector3D Transformer::viewPortToScene(const Vector2D& pixel, float depth) const
{
    const ViewPort view(fieldOfView);
    const double n = nearPlane, f = farPlane;
    const double t = 1.0 / (1.0 / n - double(depth) * (1.0 / n - 1.0 / f));
    const double x = (pixel.x - view.centreX()) * t / view.focal;
    const double y = -(pixel.y - view.centreY()) * t / view.focal;
    // Undo the scene transformation in double, before rounding to the float result.
    const Affine toScene = sceneToEye().inverse();
    const double* m = toScene.m;
    const double z = -t;
    return Vector3D(float(m[0] * x + m[4] * y + m[8] * z + m[12]), float(m[1] * x + m[5] * y + m[9] * z + m[13]),
                    float(m[2] * x + m[6] * y + m[10] * z + m[14]));
}

Vector2D Transformer::sceneToViewPort(const Vector3D& point) const
{
    const Vector3D p = sceneToViewPortWithDepth(point);
    return Vector2D(p.x, p.y);
}

Vector3D Transformer::sceneToViewPortWithDepth(const Vector3D& point) const
{
    const ViewPort view(fieldOfView);
    const Affine toEye = sceneToEye();
    const double* m = toEye.m;
    const double x = m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12];
    const double y = m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13];
    const double t = -(m[2] * point.x + m[6] * point.y + m[10] * point.z + m[14]);
    const double n = nearPlane, f = farPlane;
    return Vector3D(float(view.centreX() + view.focal * x / t), float(view.centreY() - view.focal * y / t),
                    float(f * (t - n) / (t * (f - n))));
}

Vector3D Transformer::sceneToObject(const Vector3D& point) const
{
    return activeObjectToScene().inverse().point(point);
}

Vector3D Transformer::objectToScene(const Vector3D& point) const
{
    return activeObjectToScene().point(point);
}

Vector3D Transformer::sceneToObjectVector(const Vector3D& v) const
{
    return activeObjectToScene().inverse().vector(v);
}

Vector3D Transformer::objectToSceneVector(const Vector3D& v) const
{
    return activeObjectToScene().vector(v);
}

void Transformer::setClippingPlanes(float nearDistance, float farDistance)
{
    // Keep the depth mapping defined: a positive near plane strictly before the far plane.
    nearPlane = std::isfinite(nearDistance) && nearDistance > 0.0f ? nearDistance : 1e-3f;
    farPlane = std::isfinite(farDistance) && farDistance > nearPlane * 1.0001f ? farDistance : nearPlane * 2.0f;
}

float Transformer::getFocalLength(int viewPortHeight) const
{
    return 0.5f * float(std::max(viewPortHeight, 1)) / std::tan(0.5f * fieldOfView * float(degreesToRadians));
}

void Transformer::getProjectionMatrix(float* out) const
{
    const QSize size = Configuration::getInstance()->getViewPortSize();
    const float aspect = size.height() > 0 && size.width() > 0 ? float(size.width()) / float(size.height()) : 1.0f;
    const float cot = 1.0f / std::tan(0.5f * fieldOfView * float(degreesToRadians));
    const float n = nearPlane, f = farPlane;
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0f;
    out[0] = cot / aspect;
    out[5] = cot;
    out[10] = (f + n) / (n - f);
    out[11] = -1.0f;
    out[14] = 2.0f * f * n / (n - f);
}

void Transformer::getObjectToEyeMatrix(const Object* object, float* out) const
{
    if (!object)
        object = Scene::getInstance()->getActiveObject();
    if (!object) {
        MtrCopy4x4f(Scene::getInstance()->getTransformationMatrix(), out);
        return;
    }
    MtrMult4x4f(Scene::getInstance()->getTransformationMatrix(), object->getObjectTransformation(), out);
}
