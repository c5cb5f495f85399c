#pragma once

#include "BlendingField.h"
#include "SurfelInterface.h"
#include "Vector2D.h"
#include "Vector3D.h"

#include <QRgb>

#include <stdexcept>
#include <vector>

class SurfelCollection;

// The square of the ratio between the longer axis and the other axis' extent perpendicular to
// it. Both axes zero give NaN (0 / NaN) and parallel or one zero axis give infinity: the
// comparison with the limit then decides as IEEE says, no split and split.
inline float squaredStretchOf(const Vector3D& a1, const Vector3D& a2)
{
    const float q1 = a1.getSquaredLength();
    const float q2 = a2.getSquaredLength();
    const float qMax = q1 > q2 ? q1 : q2;
    const float qMin = q1 < q2 ? q1 : q2;
    const float c = Vector3D::dotProduct(a1, a2);
    return qMax / (qMin - c * c / qMax);
}

// One deformable surfel: the surfel, its geometry when the deformation was set up, and the
// blending field and weights at its position and at the tips of its two tangent axes (in that
// order). A plain record of a pointer and fifteen floats: copied word by word, never constructed.
struct DeformableSurfel
{
    SurfelInterface* surfel;
    float fieldValues[3];
    Vector3D position;
    Vector3D axisOne;
    Vector3D axisTwo;
    float blendValues[3];

    // Puts the surfel back on the set-up geometry; the normal follows from the axes (zero for
    // parallel or zero axes). Colour and flags stay.
    void restoreSurfel();

    // Whether the surfel's ellipse is stretched beyond the limit: its squared aspect ratio exceeds
    // squaredMaxAspectRatio. It reads the surfel only, so records are tested in parallel; inline,
    // for the pass over every record.
    bool isStretched(float squaredMaxAspectRatio) const
    {
        return squaredStretchOf(surfel->getTangentAxisOne(), surfel->getTangentAxisTwo()) > squaredMaxAspectRatio;
    }

    // Splits this record's surfel in two along the longer principal axis of its ellipse. The new
    // half is appended as record nOfRecords (the vector doubles when it is full, so this record may
    // move: it is addressed as records[index] afterwards); both halves get set-up geometry, field
    // values and, unless function is NO_BLENDING_FUNCTION, blend values. splitColor, if given,
    // colours both halves.
    void split(std::vector<DeformableSurfel>& records, unsigned int& nOfRecords, unsigned int index,
               SurfelCollection* collection, BlendingFunction function, const BlendingField* field,
               const QRgb* splitColor);

    // point := position + c0 * axisOne + c1 * axisTwo of the set-up geometry; returns the field there
    // (0 without a field).
    float fieldValueAt(const BlendingField* field, const Vector2D& coefficients, Vector3D& point) const;
};

// The principal semi-axes of the ellipse spanned by axisOne and axisTwo, as unit coefficient pairs
// of the two axes: first = (cos phi, sin phi), second = (-sin phi, cos phi). Computed in double
// precision; phi is 0 when the axes are exactly orthogonal, otherwise first is the longer axis.
void computePrincipalAxes(Vector3D axisOne, Vector3D axisTwo, Vector2D& first, Vector2D& second);

// Record index of records, range-checked: std::out_of_range beyond the end.
inline DeformableSurfel& deformableSurfelAt(std::vector<DeformableSurfel>& records, std::size_t index)
{
    if (index >= records.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return records[index];
}

// One step of the handle, in object space: the full translation and the full rotation angle that
// a surfel of blend value 1 receives. The rotation fields are meaningful only while
// rotationEnabled holds; then (rotationPlaneU, rotationPlaneV, rotationAxis) is a right-handed
// orthonormal frame for a unit rotationAxis. Copied member by member.
struct HandleTransformation
{
    bool translationEnabled;
    Vector3D translation;
    bool rotationEnabled;
    Vector3D rotationCentre;
    Vector3D rotationAxis;
    Vector3D rotationPlaneU;
    Vector3D rotationPlaneV;
    float angle;
};

// point moved by the step weighted with blendValue: turned by blendValue * angle about the axis
// through rotationCentre (counter-clockwise looking down the axis), then moved by blendValue *
// translation.
Vector3D transformPoint(Vector3D point, float blendValue, HandleTransformation step);
