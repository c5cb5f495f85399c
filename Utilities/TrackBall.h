#pragma once

// A virtual trackball: a sphere under the view that the mouse drags around.
class TrackBall
{
public:
    // in: (x0, y0, x1, y1), the previous and the current mouse position, each mapped to [-1, 1] as
    // 2 * pixel / size - 1 (so y grows downwards, as pixels do).
    // out: (angle in degrees, unit axis x, y, z), the axis in eye coordinates (x right, y up, z
    // towards the viewer). Returns false, leaving out untouched, when the positions coincide or
    // are not finite.
    static bool calculateRotationMatrix(const float* in, float* out);

    // Radius of the ball in the [-1, 1] square.
    static constexpr float radius = 0.8f;
};
