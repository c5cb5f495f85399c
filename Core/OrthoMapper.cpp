#include "OrthoMapper.h"

// Placeholder until the footprint mapper is written.
struct OrthoMapper::State
{
};

OrthoMapper::OrthoMapper(const QSize&, int) : state(new State()) {}
OrthoMapper::~OrthoMapper() { delete state; }
void OrthoMapper::reset() {}
bool OrthoMapper::drawCursor(const Vector2D&, float) { return false; }
Vector3D OrthoMapper::getToolNormalInObjectSpace() const { return Vector3D(0, 0, 1); }
float OrthoMapper::getZScale() const { return 1.0f; }
void OrthoMapper::initAdjustCursorShape() {}
void OrthoMapper::adjustCursorShape(_cursor, int) {}
