/*
 * Builds, multiplies, inverts and applies 4x4 transforms held in plain float arrays. The at
 * helpers map row and column to the storage order, and code that indexes an array directly has to
 * follow the same order. Multiplication and transposition fill a local array and copy it out last,
 * so an input that is also the output is read in full before it changes.
 */
#include "MatrixUtility.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Row 0, column 3 is element 3 * 4 + 0 = 12, the x translation.
inline float& at(float* m, int row, int column) { return m[column * 4 + row]; }
inline float at(const float* m, int row, int column) { return m[column * 4 + row]; }

} // namespace

void MtrUnity4x4f(float* m)
{
    // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void MtrCopy4x4f(const float* source, float* target)
{
    // memmove, unlike memcpy, allows source and target to overlap.
    std::memmove(target, source, 16 * sizeof(float));
}

void MtrMult4x4f(const float* a, const float* b, float* out)
{
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += at(a, row, k) * at(b, k, column);
            at(result, row, column) = sum;
        }
    MtrCopy4x4f(result, out);
}

void MtrCreateRotation4x4fc(float angle, float x, float y, float z, float* out)
{
    MtrUnity4x4f(out);
    const float length = std::sqrt(x * x + y * y + z * z);
    // Negated so that a NaN length also returns here, with the identity.
    if (!(length > 0.0f))
        return;
    x /= length;
    y /= length;
    z /= length;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    // Rodrigues' formula, which needs the unit axis. A quarter turn about z has c = 0, s = 1, t =
    // 1: element (1, 0) becomes 1 and (0, 1) becomes -1, so x turns to y.
    at(out, 0, 0) = t * x * x + c;
    at(out, 0, 1) = t * x * y - s * z;
    at(out, 0, 2) = t * x * z + s * y;
    at(out, 1, 0) = t * x * y + s * z;
    at(out, 1, 1) = t * y * y + c;
    at(out, 1, 2) = t * y * z - s * x;
    at(out, 2, 0) = t * x * z - s * y;
    at(out, 2, 1) = t * y * z + s * x;
    at(out, 2, 2) = t * z * z + c;
}

void MtrCreateTranslation4x4f(float x, float y, float z, float* out)
{
    MtrUnity4x4f(out);
    out[12] = x;
    out[13] = y;
    out[14] = z;
}

void MtrMultVector3DHom(const float* m, Vector3D point, Vector3D* out)
{
    *out = Vector3D(m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12],
                    m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13],
                    m[2] * point.x + m[6] * point.y + m[10] * point.z + m[14]);
}

void MtrMultVector3D(const float* m, Vector3D v, Vector3D* out)
{
    *out = Vector3D(m[0] * v.x + m[4] * v.y + m[8] * v.z,
                    m[1] * v.x + m[5] * v.y + m[9] * v.z,
                    m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

bool MtrInverse4x4f(const float* m, float* out)
{
    // Gauss-Jordan elimination with partial pivoting, in double for accuracy.
    double a[4][8];
    // The left half starts as m, the right half as the identity. The row operations that turn the
    // left half into the identity turn the right half into the inverse.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            a[row][column] = at(m, row, column);
            a[row][column + 4] = (row == column) ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        // Picks the entry of largest magnitude from the diagonal down: of 0, 2, -5 and 1 it takes
        // -5. Dividing by a tiny entry would magnify rounding errors.
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column]))
                pivot = row;
        // The bound is absolute, not relative to the size of m's elements; the negated test also
        // rejects a NaN pivot.
        if (!(std::fabs(a[pivot][column]) > 1e-30))
            return false;
        if (pivot != column)
            for (int k = 0; k < 8; ++k)
                std::swap(a[pivot][k], a[column][k]);
        const double inverse = 1.0 / a[column][column];
        for (int k = 0; k < 8; ++k)
            a[column][k] *= inverse;
        for (int row = 0; row < 4; ++row) {
            if (row == column)
                continue;
            // Needs its own copy, because the loop below sets a[row][column] to 0 on its way.
            const double factor = a[row][column];
            if (factor != 0.0)
                for (int k = 0; k < 8; ++k)
                    a[row][k] -= factor * a[column][k];
        }
    }
    // The first write to out, after the last exit that returns false.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            at(out, row, column) = static_cast<float>(a[row][column + 4]);
    return true;
}

void MtrTranspose4x4f(const float* m, float* out)
{
    float result[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            at(result, column, row) = at(m, row, column);
    MtrCopy4x4f(result, out);
}
