/*
 * Derives from an object's transformation what the rasterisers need to draw it: the matrix to eye
 * space, the normal matrix, the view and light axes carried back into object space, and the
 * largest stretches. The constructor settles the light for the camera's lifetime; setObject
 * recomputes the rest, so it must run before each object is drawn.
 */
#include "RenderCamera.h"

#include "MatrixUtility.h"
#include "Object.h"
#include "SceneLight.h"

#include <cmath>

namespace {

// The largest singular value of a 3x3 matrix whose column c starts at m[stride * c], by power
// iteration on m^T m.
float largestStretch(const float* m, int stride)
{
    double g[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            g[i][j] = double(m[stride * i]) * m[stride * j] + double(m[stride * i + 1]) * m[stride * j + 1] +
                      double(m[stride * i + 2]) * m[stride * j + 2];
    // Unequal, non-zero components give the start a part along each coordinate axis. For a scaling
    // by 1, 2 and 3 the length tends to 9, the square of the stretch 3.
    double v[3] = {1.0, 0.7, 0.4}, eigenvalue = 0.0;
    for (int iteration = 0; iteration < 64; ++iteration) {
        double w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = g[i][0] * v[0] + g[i][1] * v[1] + g[i][2] * v[2];
        const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // A zero matrix or a NaN gives 0; a length that overflows is returned as infinity.
        if (!(length > 0.0) || !std::isfinite(length))
            return float(length > 0.0 ? length : 0.0);
        eigenvalue = length;
        for (int i = 0; i < 3; ++i)
            v[i] = w[i] / length;
    }
    return float(std::sqrt(eigenvalue));
}

} // namespace

// The mode is read once, so a change during the frame cannot mix two lights.
RenderCamera::RenderCamera(const Camera& camera)
    : Camera(camera), fixedLight(SceneLight::getMode() == SceneLight::Mode::fixed),
      fixedLightInEye(fixedLight ? SceneLight::fixedDirectionInEye(camera) : Vector3D(0, 0, 1))
{
    setObject(nullptr);
}

void RenderCamera::setObject(const Object* object)
{
    if (object)
        MtrMult4x4f(getSceneToEye(), object->getObjectTransformation(), m);
    else
        MtrCopy4x4f(getSceneToEye(), m);
    axisScale = largestStretch(m, 4);
    float inverse[16];
    if (!MtrInverse4x4f(m, inverse))
        MtrUnity4x4f(inverse);
    // The transpose of the inverse's upper 3x3, stored column-major.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            normalMatrix[3 * column + row] = inverse[4 * row + column];
    viewAxisInObject = Vector3D(normalMatrix[2], normalMatrix[5], normalMatrix[8]);
    lightAxisInObject = viewAxisInObject;
    if (fixedLight) {
        const Vector3D& l = fixedLightInEye;
        // The transposed normal matrix times l, so that n . lightAxisInObject equals
        // toEyeNormal(n) . l.
        for (int k = 0; k < 3; ++k)
            lightAxisInObject[k] = normalMatrix[3 * k] * l.x + normalMatrix[3 * k + 1] * l.y + normalMatrix[3 * k + 2] * l.z;
    }
    normalStretch = largestStretch(normalMatrix, 3);
}
