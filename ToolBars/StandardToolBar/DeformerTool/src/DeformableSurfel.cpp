/*
 * Puts surfels back on their recorded set-up geometry and splits one surfel into two overlapping
 * halves. A split finds the longer principal axis from the surfel's current tangent axes, then
 * uses the same coefficients twice: on the record's set-up geometry, where the field is sampled,
 * and on the current geometry, which is written through the Scene. Record and surfel so describe
 * the same halves. Blend values come after the field values they are computed from.
 */
#include "DeformableSurfel.h"

#include "Scene.h"
#include "SurfelCollection.h"

#include <cmath>

namespace {

// The same mapping the blending pass applies to every record.
void refreshBlendValues(DeformableSurfel& record, BlendingFunction function)
{
    if (function == NO_BLENDING_FUNCTION)
        return;
    for (int j = 0; j < 3; ++j)
        record.blendValues[j] = blendingFunctionValue(function, record.fieldValues[j]);
}

Vector3D combine(const Vector2D& c, const Vector3D& a1, const Vector3D& a2)
{
    return c[0] * a1 + c[1] * a2;
}

} // namespace

void DeformableSurfel::restoreSurfel()
{
    Scene* scene = Scene::getInstance();
    scene->setSurfelPosition(surfel, position, false);
    const Vector3D& a1 = axisOne;
    const Vector3D& a2 = axisTwo;
    Vector3D n(a1.y * a2.z - a1.z * a2.y, a1.z * a2.x - a1.x * a2.z, a1.x * a2.y - a1.y * a2.x);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Axes (2, 0, 0) and (0, 3, 0) give n = (0, 0, 6) and length 6, so n becomes (0, 0, 1); a zero
    // length must not be divided by.
    if (length != 0.0f)
        n *= 1.0f / length;
    scene->setSurfelNormalTangentAxesSystem(surfel, n, axisOne, axisTwo, false);
}

float DeformableSurfel::fieldValueAt(const BlendingField* field, const Vector2D& coefficients,
                                     Vector3D& point) const
{
    // Set even without a field, because split takes the halves' new geometry from it.
    point = position + coefficients[0] * axisOne + coefficients[1] * axisTwo;
    return field ? field->getValue(point) : 0.0f;
}

void computePrincipalAxes(Vector3D axisOne, Vector3D axisTwo, Vector2D& first, Vector2D& second)
{
    const double x1 = axisOne.x, y1 = axisOne.y, z1 = axisOne.z;
    const double x2 = axisTwo.x, y2 = axisTwo.y, z2 = axisTwo.z;
    const double g11 = x1 * x1 + y1 * y1 + z1 * z1;
    const double g22 = x2 * x2 + y2 * y2 + z2 * z2;
    const double g12 = x1 * x2 + y1 * y2 + z1 * z2;
    double phi = 0.0;
    // The angle at which cos(phi) * axisOne + sin(phi) * axisTwo is longest. With g11 = g22 = 1
    // and g12 = 0.5 it is atan(1), 45 degrees, and the squared lengths are 1.5 and 0.5.
    if (g12 != 0.0)
        phi = std::atan(((g22 - g11) + std::sqrt((g11 - g22) * (g11 - g22) + 4.0 * g12 * g12)) / (2.0 * g12));
    first = Vector2D(float(std::cos(phi)), float(std::sin(phi)));
    second = Vector2D(float(-std::sin(phi)), float(std::cos(phi)));
}

void DeformableSurfel::split(std::vector<DeformableSurfel>& records, unsigned int& nOfRecords, unsigned int index,
                             SurfelCollection* collection, BlendingFunction function, const BlendingField* field,
                             const QRgb* splitColor)
{
    // Read before the resize, which can leave this dangling.
    SurfelInterface* const s = surfel;
    // From here on this record may have moved: it is only reached as records[index]. The two
    // allocations come before any change, so a split that runs out of memory leaves no trace.
    const unsigned int n = nOfRecords;
    if (records.size() <= n)
        records.resize(2 * std::size_t(n));
    SurfelInterface* const copy = collection->addSurfel(s, false);
    nOfRecords = n + 1;
    DeformableSurfel& added = deformableSurfelAt(records, n);
    DeformableSurfel& old = deformableSurfelAt(records, index);
    added.surfel = copy;

    const Vector3D p = s->getPosition();
    const Vector3D a1 = s->getTangentAxisOne();
    const Vector3D a2 = s->getTangentAxisTwo();
    Vector2D u, w;
    computePrincipalAxes(a1, a2, u, w);
    const Vector3D u1 = combine(u, a1, a2);
    const Vector3D u2 = combine(w, a1, a2);
    // Compared here because orthogonal axes come back unswapped, so the second may be the longer;
    // on a tie the second is cut.
    const bool alongFirst = u2.getSquaredLength() < u1.getSquaredLength();
    // A longer semi-axis of 4 gives centres at -1 and +1 with semi-axes of 2, so the halves span
    // -3 to 1 and -1 to 3.
    const Vector2D offset = alongFirst ? u * 0.25f : w * 0.25f;
    const Vector2D e = alongFirst ? u * 0.5f : u;
    const Vector2D f = alongFirst ? w : w * 0.5f;
    const Vector2D back = offset * -1.0f;

    added.fieldValues[0] = old.fieldValueAt(field, offset, added.position);
    added.fieldValues[1] = old.fieldValueAt(field, offset + e, added.axisOne);
    added.axisOne -= added.position;
    added.fieldValues[2] = old.fieldValueAt(field, offset + f, added.axisTwo);
    added.axisTwo -= added.position;

    // Temporaries, since fieldValueAt reads old's position and axes: writing them early would
    // shift the later samples.
    Vector3D t, t1, t2;
    old.fieldValues[0] = old.fieldValueAt(field, back, t);
    old.fieldValues[1] = old.fieldValueAt(field, back + e, t1);
    old.fieldValues[2] = old.fieldValueAt(field, back + f, t2);
    t1 -= t;
    t2 -= t;
    old.position = t;
    old.axisOne = t1;
    old.axisTwo = t2;

    Scene* scene = Scene::getInstance();
    scene->setSurfelPosition(added.surfel, p + offset[0] * a1 + offset[1] * a2, false);
    scene->setSurfelPosition(s, p - offset[0] * a1 - offset[1] * a2, false);
    const Vector3D e1 = combine(e, a1, a2);
    const Vector3D e2 = combine(f, a1, a2);
    scene->setSurfelTangentAxes(added.surfel, e1, e2, false);
    scene->setSurfelTangentAxes(s, e1, e2, false);
    scene->setSurfelDiffuseColor(added.surfel, s->getDiffuseColor(), false);

    refreshBlendValues(added, function);
    refreshBlendValues(old, function);

    // Comes after the colour copy above, which would otherwise overwrite it on the new half.
    if (splitColor) {
        scene->setSurfelDiffuseColor(added.surfel, *splitColor, false);
        scene->setSurfelDiffuseColor(s, *splitColor, false);
    }
}
