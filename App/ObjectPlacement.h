#pragma once

class Object;

// Where a newly opened object goes in the scene: its object transformation centres its bounds on
// the scene origin and scales it so that their diagonal spans sceneSize scene units. The surfels
// keep the file's coordinates.
namespace ObjectPlacement {
constexpr float sceneSize = 400.0f;
void placeAtSceneCentre(Object& object);
} // namespace ObjectPlacement
