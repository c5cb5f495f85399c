#pragma once

#include "DeformableSurfel.h"
#include "Vector3D.h"

// The rotation frame of a handle step, built one way for the window's rotation axes and for
// programs that name an axis: a step given the same centre and axis turns the same bits.

// A vector perpendicular to a, not normalised: the component of smallest magnitude is dropped.
Vector3D perpendicularOf(const Vector3D& a);
// Unit length unless it has none.
Vector3D unitOrZero(Vector3D v);
// Turns step about the axis through centre along direction (made unit length here): sets
// rotationCentre, rotationAxis and the plane vectors (rotationPlaneU, rotationPlaneV) that
// complete the right-handed frame.
void setRotationFrame(HandleTransformation& step, const Vector3D& centre, const Vector3D& direction);
