#pragma once

#include "SurfelInterface.h"
#include "Vector3D.h"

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
};

// One step of the handle, in object space. The rotation fields are meaningful only while
// rotationEnabled holds; (rotationPlaneU, rotationPlaneV, rotationAxis) is right-handed.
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
