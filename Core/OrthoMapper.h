#pragma once

#include "Vector2D.h"
#include "Vector3D.h"

#include <QSize>

// The tool's footprint cursor: a rectangle of footprintSize pixels laid onto the surface under the
// mouse. drawCursor erases the cursor it drew last (unless reset() came since, because a repaint
// wiped it), reads the depth under the pixel, returns false on background; otherwise it fits the
// surface under the footprint, draws the footprint's outline over the render view (XOR) and
// returns true.
class OrthoMapper
{
public:
    // The kinds of adjustCursorShape.
    enum _cursor { SIZE = 0, WIDTH = 1, HEIGHT = 2, ROTATION = 3, Z_FACTOR = 4 };

    OrthoMapper(const QSize& footprintSize, int cursorShape);
    ~OrthoMapper();

    // Forget the cursor drawn last: a repaint has wiped it.
    void reset();
    // rotation: the footprint's turn in the view plane, radians.
    bool drawCursor(const Vector2D& pixel, float rotation);

    // Unit normal of the surface under the footprint, in object space, facing the viewer.
    Vector3D getToolNormalInObjectSpace() const;
    // The footprint's width in object units at the depth under it, times the z factor (1 at start).
    float getZScale() const;

    // Remembers the shape; adjustCursorShape changes it relative to what was remembered.
    void initAdjustCursorShape();
    void adjustCursorShape(_cursor kind, int pixels);

private:
    struct State;
    State* state;
};
