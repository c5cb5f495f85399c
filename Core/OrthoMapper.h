#pragma once

#include "Vector2D.h"
#include "Vector3D.h"

#include <QSize>

#include <memory>

// The tool's footprint cursor: a rectangle of footprintSize pixels laid onto the surface under the
// mouse. drawCursor erases the cursor it drew last (unless reset() came since, because a repaint
// wiped it), reads the depth under the pixel, returns false on background; otherwise it fits the
// surface under the footprint, draws the footprint's outline over the render view (XOR) and
// returns true.
//
// The footprint is a rectangle of width x height pixels at the depth under its centre, turned by
// its rotation (clockwise on screen for positive angles). It is laid onto the least-squares plane
// of the surface points under it (sampled on a sparse grid of the main renderer's depth), keeping
// its size in scene units, so on a tilted surface its outline is a foreshortened quadrilateral.
// Samples far from the centre point (another surface behind a silhouette) are left out of the fit.
// Until the first successful drawCursor the normal is (0, 0, 1) and the z scale the z factor.
// Deleting the mapper erases the cursor it has on screen.
class OrthoMapper
{
public:
    // The kinds of adjustCursorShape.
    enum _cursor { SIZE = 0, WIDTH = 1, HEIGHT = 2, ROTATION = 3, Z_FACTOR = 4 };

    // cursorShape 0 is the rectangle, the only shape there is; other values draw it too.
    OrthoMapper(const QSize& footprintSize, int cursorShape);
    ~OrthoMapper();
    // One mapper, one cursor on screen: copies would erase each other's outline.
    OrthoMapper(const OrthoMapper&) = delete;
    OrthoMapper& operator=(const OrthoMapper&) = delete;

    // Forget the cursor drawn last: a repaint has wiped it.
    void reset();
    // rotation: the footprint's turn in the view plane, radians.
    bool drawCursor(const Vector2D& pixel, float rotation);

    // Unit normal of the surface under the footprint, in object space, facing the viewer.
    Vector3D getToolNormalInObjectSpace() const;
    // The footprint's width in object units at the depth under it, times the z factor (1 at start).
    float getZScale() const;

    // Remembers the shape; adjustCursorShape changes it relative to what was remembered, for a
    // mouse moved by pixels since then, down the screen (as screen y grows): dragging up grows
    // every kind. SIZE scales width and height by exp(-pixels / 100), WIDTH and HEIGHT add -pixels
    // to that side, ROTATION turns one degree clockwise per pixel up, Z_FACTOR scales the z factor
    // by exp(-pixels / 100). Sides stay within [2, 4000] pixels. The new shape shows at the next
    // drawCursor.
    void initAdjustCursorShape();
    void adjustCursorShape(_cursor kind, int pixels);

private:
    struct State;
    const std::unique_ptr<State> state;
};
