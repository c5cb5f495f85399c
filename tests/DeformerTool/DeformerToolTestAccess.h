/*
 * Gives tests direct access to a deformer tool and the engine inside it, through static functions
 * that take the tool as an argument. Two structs bundle references to live state, so writing
 * through them changes the tool itself, while the other functions read or set single fields or
 * forward to private operations. A bundle is filled by position and stays valid only as long as
 * its tool exists.
 */
#pragma once

#include "DeformerTool.h"

#include <memory>
#include <vector>

// The tests reach the tool's private state and operations through this one friend.

// The deformation's state in the tool and its engine, reachable by reference.
struct EngineMembers
{
    int& previousMouseX;
    int& previousMouseY;
    bool& cursorVisible;
    // Being a reference to the owning pointer, this lets a test replace or reset the object, while
    // ownership remains with the tool.
    std::unique_ptr<OrthoMapper>& orthoMapper;
    Vector2D& mousePosition;
    std::unique_ptr<std::vector<DeformableSurfel>>& deformableSurfels;
    unsigned int& nOfDeformableSurfels;
    SurfelCollection*& surfelCollection;
    std::unique_ptr<BlendingField>& blendingField;
    Vector3D& toolNormal;
    float& deformationAmount;
    std::unique_ptr<Vector3D[]>& originalPositions;
    unsigned int& nOfOriginals;
    unsigned int& nOfBlendingNeighbours;
    BlendingFunction& blendingFunction;
    QPolygon& axesPoints;
    QPolygon& angleArcPoints;
    // The matrices are exposed as plain pointers to their first element, so no length comes with
    // them and writes land in the tool's own storage.
    float* rotationMatrix;
    float* translationMatrix;
    float* axesMatrix;
    float& arcAngle;
    bool& axesVisible;
    int& currentItemId;
    // The two item ids are copied when the bundle is made, unlike currentItemId, which follows the
    // tool.
    int moveItemId;
    int rotationItemId;
    bool& previewRendererEnabled;
    bool& dynamicResamplingEnabled;
};

// The engine's state as the surface maintenance sees it, reachable by reference.
struct MaintenanceMembers
{
    std::unique_ptr<std::vector<DeformableSurfel>>& deformableSurfels;
    unsigned int& nOfDeformableSurfels;
    SurfelCollection*& surfelCollection;
    std::unique_ptr<BlendingField>& blendingField;
    BlendingFunction& blendingFunction;
    std::unique_ptr<Vector3D[]>& originalPositions;
    std::unique_ptr<QRgb[]>& originalColors;
    unsigned int& nOfOriginals;
    bool& dynamicResamplingEnabled;
    bool& previewRendererEnabled;
    // The pointer itself can be redirected through this reference, but the object it points to
    // cannot be modified.
    const Object*& object;
    std::vector<std::uint32_t>& halfOf;
};

class DeformerToolTestAccess
{
public:
    static int currentItemId(const DeformerTool& t) { return t.currentItemId; }
    static int moveItemId(const DeformerTool& t) { return t.moveItemId; }
    static int rotationItemId(const DeformerTool& t) { return t.rotationItemId; }
    // Writes the field directly without going through the toggle slot, so nothing else that slot
    // might do takes place.
    static void setPreviewRendererEnabled(DeformerTool& t, bool on) { t.previewRendererEnabled = on; }
    static bool previewRendererEnabled(const DeformerTool& t) { return t.previewRendererEnabled; }
    static bool dynamicResamplingEnabled(const DeformerTool& t) { return t.dynamicResamplingEnabled; }
    static const float* axesMatrix(const DeformerTool& t) { return t.axesMatrix; }
    static float arcAngle(const DeformerTool& t) { return t.arcAngle; }
    static int nOfAxesPoints(const DeformerTool& t) { return int(t.axesPoints.size()); }
    static int nOfAngleArcPoints(const DeformerTool& t) { return int(t.angleArcPoints.size()); }
    static EngineMembers engine(DeformerTool& t)
    {
        DeformerEngine& e = t.engine;
        // The values come from two places: t supplies the mouse, overlay, mode and option state,
        // and e supplies the surfels, blending data and saved originals. Their order has to match
        // the struct's declaration.
        return {t.previousMouseX, t.previousMouseY, t.cursorVisible, t.orthoMapper, t.mousePosition,
                e.deformableSurfels, e.nOfDeformableSurfels, e.surfelCollection, e.blendingField, t.toolNormal,
                t.deformationAmount, e.originalPositions, e.nOfOriginals, e.nOfBlendingNeighbours,
                e.blendingFunction, t.axesPoints, t.angleArcPoints, t.rotationMatrix, t.translationMatrix,
                t.axesMatrix, t.arcAngle, t.axesVisible, t.currentItemId, t.moveItemId, t.rotationItemId,
                t.previewRendererEnabled, t.dynamicResamplingEnabled};
    }
    // Passes on the private call's result, so a test can tell whether a deformation could be
    // started.
    static bool engineInitialize(DeformerTool& t) { return t.initializeDeformation(); }
    static void engineRefresh(DeformerTool& t) { t.refreshBlendValues(); }
    static void engineApply(DeformerTool& t, const HandleTransformation& step) { t.applyDeformation(step); }
    static HandleTransformation engineStep(DeformerTool& t) { return t.computeHandleTransformation(); }
    static void engineUpdateOverlay(DeformerTool& t) { t.updateRotationAxesOverlay(); }
    static void engineDrawAxes(DeformerTool& t) { t.drawRotationAxes(); }
    static void engineRestore(DeformerTool& t) { t.restoreDeformableSurfels(); }
    static MaintenanceMembers maintenance(DeformerTool& t)
    {
        DeformerEngine& e = t.engine;
        // The two option flags come from the tool although the rest of this bundle comes from the
        // engine.
        return {e.deformableSurfels, e.nOfDeformableSurfels, e.surfelCollection, e.blendingField,
                e.blendingFunction, e.originalPositions, e.originalColors, e.nOfOriginals,
                t.dynamicResamplingEnabled, t.previewRendererEnabled, e.object, e.halfOf};
    }
    static void maintenanceResample(DeformerTool& t, float ratio) { t.resampleDeformableSurfels(ratio); }
    // Calls the slot as an ordinary function, without any signal or lookup by name.
    static void maintenanceToggleResampling(DeformerTool& t, bool on) { t.handleDynamicResamplingToggled(on); }
    static void maintenanceShowZombies(DeformerTool& t) { t.handleShowZombiesChanged(); }
    static void maintenanceInterpolate(DeformerTool& t) { t.handleInterpolation(); }
    static bool maintenanceSetUp(DeformerTool& t) { return t.initializeDeformation(); }
    static void maintenanceApply(DeformerTool& t, const HandleTransformation& step) { t.applyDeformation(step); }
    // This is a static member of the engine, so it is shared by every tool in the process. A test
    // that changes it has to put the old value back or later tests will run with the new one.
    static bool& eightLaneSteps() { return DeformerEngine::eightLaneSteps; }
    static DeformerEngine& engineOf(DeformerTool& t) { return t.engine; }
};
