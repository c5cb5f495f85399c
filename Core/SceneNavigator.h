#pragma once

#include "MyDataTypes.h"
#include "Vector3D.h"

// Changes the scene transformation the way the navigation gestures do, and emits sceneMoved through
// Scene::setTransformationMatrix. Pixel arguments are view port pixels.
class SceneNavigator
{
public:
    // The views along the scene's axes (y up): front looks along -z, back along +z, right along
    // -x, left along +x, top down along -y with -z up on the screen, bottom up along +y with +z up.
    enum class StandardView { front, back, left, right, top, bottom };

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
    // The initial view: no rotation, the active object filling the view. The projection stays: a
    // file opened in an orthographic view is shown orthographic.
    static void resetView();
    // Turns the scene exactly to that view and fits the active object in it, as fitView does.
    static void showStandardView(StandardView view);
    // Switches the projection and re-renders. Switching keeps the size of what lies at the pivot's
    // distance (the active object's centre): the orthographic view shows everything at the scale
    // the perspective view has there, and follows that distance as the view zooms.
    static void setOrthographic(bool on);
    static bool isOrthographic();
    // The scene transformation itself, as a macro recorded it; the clipping planes and the
    // orthographic scale follow.
    static void setView(const MyDataTypes::TransformationMatrix16f& matrix);

    // The scene-space centre and radius of the active object's bounds (origin and 1 without one).
    static void getActiveObjectSphere(Vector3D& centre, float& radius);
};
