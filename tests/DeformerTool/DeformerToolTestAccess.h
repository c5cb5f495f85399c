/*
 * Gives tests direct access to a DeformerTool's private members and operations. Two aggregates
 * hold mostly references into one live tool, so a test writes state through them, runs a forwarded
 * operation and reads the result from the same aggregate without fetching it again. The aggregates
 * overlap: both bind the same surfel records, blending field and original positions, so a change
 * through one shows in the other. They own nothing and must not be used after the tool is
 * destroyed.
 */
#pragma once

#include "DeformerTool.h"

#include <vector>

// The tests reach the tool's private state and operations through this one friend.

// The deformation engine's state, reachable by reference.
struct EngineMembers
{
    int& previousMouseX;
    int& previousMouseY;
    bool& cursorVisible;
    OrthoMapper*& orthoMapper;
    Vector2D& mousePosition;
    // A reference to the pointer itself, so it follows the tool when set-up allocates or drops the
    // records. It is null after a set-up stopped by Esc, so check it before dereferencing.
    std::vector<DeformableSurfel>*& deformableSurfels;
    unsigned int& nOfDeformableSurfels;
    SurfelCollection*& surfelCollection;
    BlendingField*& blendingField;
    Vector3D& toolNormal;
    float& deformationAmount;
    Vector3D*& originalPositions;
    unsigned int& nOfOriginals;
    unsigned int& nOfBlendingNeighbours;
    BlendingFunction& blendingFunction;
    QPolygon& axesPoints;
    QPolygon& angleArcPoints;
    // The three matrices are plain pointers copied at the call: writing elements reaches the tool,
    // but reseating the pointer here does not.
    float* rotationMatrix;
    float* translationMatrix;
    float* axesMatrix;
    float& arcAngle;
    bool& axesVisible;
    int& currentItemId;
    // This id and the next are copies, unlike currentItemId, which can be assigned to switch the
    // tool's current item.
    int moveItemId;
    int rotationItemId;
    bool& previewRendererEnabled;
    bool& dynamicResamplingEnabled;
};

// The tool's deformation state, reachable by reference.
struct MaintenanceMembers
{
    std::vector<DeformableSurfel>*& deformableSurfels;
    unsigned int& nOfDeformableSurfels;
    SurfelCollection*& surfelCollection;
    BlendingField*& blendingField;
    BlendingFunction& blendingFunction;
    Vector3D*& originalPositions;
    QRgb*& originalColors;
    unsigned int& nOfOriginals;
    bool& dynamicResamplingEnabled;
    bool& previewRendererEnabled;
    std::size_t& nOfSurfelsAtSetUp;
};

class DeformerToolTestAccess
{
public:
    static int currentItemId(const DeformerTool& t) { return t.currentItemId; }
    static int moveItemId(const DeformerTool& t) { return t.moveItemId; }
    static int rotationItemId(const DeformerTool& t) { return t.rotationItemId; }
    // Assigns the flag directly, so no widget or signal handler runs.
    static void setPreviewRendererEnabled(DeformerTool& t, bool on) { t.previewRendererEnabled = on; }
    static bool previewRendererEnabled(const DeformerTool& t) { return t.previewRendererEnabled; }
    static bool dynamicResamplingEnabled(const DeformerTool& t) { return t.dynamicResamplingEnabled; }
    // Points at the live matrix; copy the elements first to compare before and after an operation.
    static const float* axesMatrix(const DeformerTool& t) { return t.axesMatrix; }
    static float arcAngle(const DeformerTool& t) { return t.arcAngle; }
    static int nOfAxesPoints(const DeformerTool& t) { return int(t.axesPoints.size()); }
    static int nOfAngleArcPoints(const DeformerTool& t) { return int(t.angleArcPoints.size()); }
    static EngineMembers engine(DeformerTool& t)
    {
        // The braces bind by position, so this order must match the struct's declaration. Swapping
        // neighbours of one type, such as previousMouseX and previousMouseY, would still compile
        // and bind the wrong member.
        return {t.previousMouseX, t.previousMouseY, t.cursorVisible, t.orthoMapper, t.mousePosition,
                t.deformableSurfels, t.nOfDeformableSurfels, t.surfelCollection, t.blendingField, t.toolNormal,
                t.deformationAmount, t.originalPositions, t.nOfOriginals, t.nOfBlendingNeighbours,
                t.blendingFunction, t.axesPoints, t.angleArcPoints, t.rotationMatrix, t.translationMatrix,
                t.axesMatrix, t.arcAngle, t.axesVisible, t.currentItemId, t.moveItemId, t.rotationItemId,
                t.previewRendererEnabled, t.dynamicResamplingEnabled};
    }
    static bool engineInitialize(DeformerTool& t) { return t.initializeDeformation(); }
    static void engineRefresh(DeformerTool& t) { t.refreshBlendValues(); }
    static void engineApply(DeformerTool& t, const HandleTransformation& step) { t.applyDeformation(step); }
    static HandleTransformation engineStep(DeformerTool& t) { return t.computeHandleTransformation(); }
    static void engineUpdateOverlay(DeformerTool& t) { t.updateRotationAxesOverlay(); }
    static void engineDrawAxes(DeformerTool& t) { t.drawRotationAxes(); }
    static void engineRestore(DeformerTool& t) { t.restoreDeformableSurfels(); }
    static MaintenanceMembers maintenance(DeformerTool& t)
    {
        return {t.deformableSurfels, t.nOfDeformableSurfels, t.surfelCollection, t.blendingField,
                t.blendingFunction, t.originalPositions, t.originalColors, t.nOfOriginals,
                t.dynamicResamplingEnabled, t.previewRendererEnabled, t.nOfSurfelsAtSetUp};
    }
    // Splitting adds records as well as surfels: with 250 of 130,000 surfels fixed, the records
    // stay 250 fewer than the collection's surfels after the pass.
    static void maintenanceResample(DeformerTool& t, float ratio) { t.resampleDeformableSurfels(ratio); }
    static void maintenanceToggleResampling(DeformerTool& t, bool on) { t.handleDynamicResamplingToggled(on); }
    static void maintenanceShowZombies(DeformerTool& t) { t.handleShowZombiesChanged(); }
    static void maintenanceInterpolate(DeformerTool& t) { t.handleInterpolation(); }
    // Runs the same set-up as engineInitialize and returns false if Esc stops it; a later call can
    // succeed.
    static bool maintenanceSetUp(DeformerTool& t) { return t.initializeDeformation(); }
    static void maintenanceApply(DeformerTool& t, const HandleTransformation& step) { t.applyDeformation(step); }
    // A static member shared by all tools, so a changed value outlives the fixture's tool and must
    // be put back by the test.
    static bool& eightLaneSteps() { return DeformerTool::eightLaneSteps; }
};
