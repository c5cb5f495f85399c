#pragma once

#include "MyDataTypes.h"
#include "Vector3D.h"

// Changes the scene transformation the way the navigation gestures do, and emits sceneMoved through
// Scene::setTransformationMatrix. Pixel arguments are view port pixels.
class SceneNavigator
{
public:
    // Rotates the scene with the trackball about the centre of the active object (or the scene's
    // origin without one), for a drag from (x0, y0) to (x1, y1).
    static void rotate(int x0, int y0, int x1, int y1);
    // Turns the scene by degrees about an axis given in view coordinates (x right, y up, z towards
    // the viewer) through the centre of the active object.
    static void rotateAboutAxis(const Vector3D& axis, float degrees);
    // Moves the scene towards (dy < 0) or away from the viewer, relative to its distance.
    static void zoom(int dy);
    // Moves the scene in the view plane so that the point under the mouse follows it.
    static void pan(int dx, int dy);
    // Keeps the orientation and places the active object in the middle of the view, filling it.
    static void fitView();
    // The initial view: no rotation, the active object filling the view.
    static void resetView();
    // The scene transformation itself, as a macro recorded it; the clipping planes follow.
    static void setView(const MyDataTypes::TransformationMatrix16f& matrix);

    // The scene-space centre and radius of the active object's bounds (origin and 1 without one).
    static void getActiveObjectSphere(Vector3D& centre, float& radius);
};
