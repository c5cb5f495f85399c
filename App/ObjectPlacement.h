#pragma once

#include <QString>

class Object;

// Where a newly opened object goes in the scene: its object transformation centres its bounds on
// the scene origin and scales it so that their diagonal spans sceneSize scene units. The surfels
// keep the file's coordinates.
namespace ObjectPlacement {
constexpr float sceneSize = 400.0f;
void placeAtSceneCentre(Object& object);
// As placeAtSceneCentre, then moved along the scene's x axis to stand beside the objects already in
// the scene, with a gap, rather than on top of them.
void placeBesideTheScene(Object& object);
// name, or "name (2)", "name (3)", ... when an object of the scene has it already.
QString distinctName(const QString& name);
} // namespace ObjectPlacement
