#include "PcaNormal.h"

#include <algorithm>
#include <cmath>

// Only the smallest eigenvector of the covariance is needed: its eigenvalue in closed form (Smith
// 1961), then the kernel of the shifted matrix as the largest cross product of two of its rows.
Vector3D PcaNormal::of(const Vector3D* positions, const std::uint32_t* row, unsigned int k)
{
    const Vector3D& origin = positions[row[0]];
    double s[3] = {0, 0, 0}, q[6] = {0, 0, 0, 0, 0, 0};
    for (unsigned int j = 0; j < k; ++j) {
        const Vector3D d = positions[row[j]] - origin;
        const double x = d.x, y = d.y, z = d.z;
        s[0] += x, s[1] += y, s[2] += z;
        q[0] += x * x, q[1] += x * y, q[2] += x * z, q[3] += y * y, q[4] += y * z, q[5] += z * z;
    }
    const double w = 1.0 / double(k);
    // a b c / b d e / c e f
    double a = q[0] - s[0] * s[0] * w, b = q[1] - s[0] * s[1] * w, c = q[2] - s[0] * s[2] * w;
    double d = q[3] - s[1] * s[1] * w, e = q[4] - s[1] * s[2] * w, f = q[5] - s[2] * s[2] * w;
    const double m = (a + d + f) / 3.0;
    if (!(m > 0.0))
        return Vector3D(0.0f, 0.0f, 1.0f);
    a -= m, d -= m, f -= m;
    const double p = std::sqrt((a * a + d * d + f * f + 2.0 * (b * b + c * c + e * e)) / 6.0);
    if (p <= 1e-12 * m)
        return Vector3D(0.0f, 0.0f, 1.0f); // isotropic: no direction is the normal
    const double det = (a * (d * f - e * e) - b * (b * f - c * e) + c * (b * e - c * d)) / (p * p * p);
    const double phi = std::acos(std::clamp(det / 2.0, -1.0, 1.0)) / 3.0;
    const double smallest = 2.0 * p * std::cos(phi + 2.0943951023931957); // shifted by m, like a d f
    a -= smallest, d -= smallest, f -= smallest;
    const double r[3][3] = {{a, b, c}, {b, d, e}, {c, e, f}};
    double best[3] = {0, 0, 0}, bestLength = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double* u = r[i];
        const double* v = r[(i + 1) % 3];
        const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        if (length > bestLength) {
            bestLength = length;
            std::copy(x, x + 3, best);
        }
    }
    // Divided by its largest part first: for a tiny neighbourhood the squares would underflow.
    const double largest = std::max({std::fabs(best[0]), std::fabs(best[1]), std::fabs(best[2])});
    if (!(bestLength > 0.0) || !std::isfinite(bestLength) || !(largest > 0.0))
        return Vector3D(0.0f, 0.0f, 1.0f);
    for (double& c : best)
        c /= largest;
    const double scale = 1.0 / std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
    return Vector3D(float(best[0] * scale), float(best[1] * scale), float(best[2] * scale));
}
