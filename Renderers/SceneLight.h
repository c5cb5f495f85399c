#pragma once

#include "Vector3D.h"

class Camera;

// Where the renderers' light comes from: the eye (a headlight, the default, so that whatever faces
// the viewer is lit) or a fixed direction of the scene, above, left and in front as the scene
// starts, which turns with the scene as the view turns. Any thread may render meanwhile.
class SceneLight
{
public:
    enum class Mode { headlight, fixed };

    static void setMode(Mode mode);
    static Mode getMode();

    // Towards the fixed light, unit length, in scene space.
    static Vector3D getFixedDirectionInScene();
    // Towards the fixed light, unit length, in the camera's eye space.
    static Vector3D fixedDirectionInEye(const Camera& camera);
};
