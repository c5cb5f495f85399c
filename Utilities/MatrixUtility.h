#pragma once

#include "Vector3D.h"

// 4x4 float matrices, 16 elements in column-major order, translation in elements 12-14.

// m becomes the identity.
void MtrUnity4x4f(float* m);

// Copies the 16 elements of source into target.
void MtrCopy4x4f(const float* source, float* target);

// out = a * b: applied to a point, b acts first. out may alias a or b.
void MtrMult4x4f(const float* a, const float* b, float* out);

// out = the rotation by angle (radians) about the axis (x, y, z), which need not be unit length.
// A zero axis gives the identity.
void MtrCreateRotation4x4fc(float angle, float x, float y, float z, float* out);

// out = the translation by (x, y, z).
void MtrCreateTranslation4x4f(float x, float y, float z, float* out);

// out = m applied to point with homogeneous coordinate 1 (no division by w).
void MtrMultVector3DHom(const float* m, Vector3D point, Vector3D* out);

// out = the upper 3x3 of m applied to the direction v (no translation).
void MtrMultVector3D(const float* m, Vector3D v, Vector3D* out);

// out = the inverse of m; false (out untouched) when m is singular. out may alias m.
bool MtrInverse4x4f(const float* m, float* out);

// out = the transpose of m. out may alias m.
void MtrTranspose4x4f(const float* m, float* out);
