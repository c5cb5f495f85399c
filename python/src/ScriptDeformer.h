#pragma once

#include "DeformerEngine.h"
#include "DeformerSettings.h"

#include <QString>

#include <cstddef>

class SurfelObject;

// The deformer without a window: the engine set up on an object's selections (1 fixed, 2 the
// handle) with the form's settings, and each of the tool's operations as the tool runs it, so
// that the same steps give the same surfels bit for bit. Callers hold a SceneLock on the object.
class ScriptDeformer
{
public:
    ScriptDeformer(SurfelObject& object, const DeformerSettings& settings);
    ~ScriptDeformer();
    ScriptDeformer(const ScriptDeformer&) = delete;
    ScriptDeformer& operator=(const ScriptDeformer&) = delete;

    // The set-up as picking the tool does it (with the originals saved when resampling is on);
    // on failure the editor's message, and no records.
    bool setUp(const DeformerEngine::Progress& progress, QString& error);

    // One step, as a mouse move of a drag applies it: the form's blending function in force, the
    // step weighted by the blend values, and with dynamic resampling one resampling pass after it.
    void applyStep(const HandleTransformation& step);
    // The tool's resampling (a right press): the surfels stretched beyond an aspect ratio of 2
    // split. message says why a pass ended early (the growth limit, memory, the progress).
    DeformerEngine::ResamplingResult resample(const DeformerEngine::Progress& progress, QString& message);
    bool fair(const DeformerEngine::FairingSettings& settings, const DeformerEngine::Progress& progress);
    // Needs the originals (dynamic resampling on).
    DeformerEngine::InterpolationResult interpolateColours(unsigned int neighbours, const DeformerEngine::Progress& progress);
    // Ctrl+Z: every deformable surfel back on its set-up geometry.
    void restore();

    SurfelObject& getObject() const { return object; }
    const DeformerSettings& getSettings() const { return settings; }
    bool hasOriginals() const { return engine.getNofOriginals() > 0; }
    unsigned int getNofRecords() const { return engine.getNofRecords(); }

private:
    SurfelObject& object;
    DeformerSettings settings;
    DeformerEngine engine;
};
