#pragma once

#include "BlendingField.h"
#include "DeformableSurfel.h"
#include "ToolInterface.h"
#include "Vector2D.h"
#include "Vector3D.h"

#include <QIcon>
#include <QMenu>
#include <QPolygon>
#include <QRgb>

#include <vector>

class DeformerConfigurationWidget;
class LongOperation;
class Object;
class NeighbourHood;
class OrthoMapper;
class SurfelCollection;

// Interactive free-form deformation of the active object. The first selection stays fixed, the
// second is the handle the user drags; everything not in the first deforms. The button's popup
// menu switches between move mode (drag to deform) and rotation mode (place the rotation axes).
class DeformerTool : public ToolInterface
{
    Q_OBJECT

public:
    DeformerTool();
    ~DeformerTool() override;

    QToolButton* addButtonToToolBar(QToolBar* toolBar) override;
    QToolButton* getToolButton() override;
    QCursor* getToolCursor() const override;
    QWidget* getToolConfigurationWidget() const override;
    // The main renderer is ready and the scene has objects; the scene is asked only after the renderer.
    bool isAvailable() const override;
    void handleMousePressEvent(QMouseEvent* event) override;
    void handleMouseReleaseEvent(QMouseEvent* event) override;
    void handleMouseMoveEvent(QMouseEvent* event) override;
    void handleKeyPressEvent(QKeyEvent* event) override;
    void handleKeyReleaseEvent(QKeyEvent* event) override;
    void selectTool() override;
    void deselectTool() override;
    void setGlobalTransformationActive(bool on) override;
    // Its letter commands, Ctrl+Z (its own undo) among them, win over the editor's shortcuts.
    bool takesKey(int key, int state) const override;

public slots:
    void handleRendererWidgetRepainted() override;
    void handleFairing();

private slots:
    // id is one of the mode menu's item ids; it picks the mode and the button's icon.
    void handleToolSelected(int id);
    void handleActiveModelChanged();
    void handleSceneMoved();
    void handleViewPortSizeChanged();
    void handlePreviewRendererToggled(bool on);
    void showRotationAxes();
    void flagSelection();
    void handleDynamicResamplingToggled(bool on);
    void handleInterpolation();
    void handleShowZombiesChanged();

private:
    void loadIcons();
    int addModeItem(const QIcon& icon);
    QString whatsThisText() const;

    // Deformation engine: set-up, blending, overlay, applying a step, mouse interaction.
    // Builds the records and the blending field from the active object's selections (1 fixed, 2
    // the handle, all without 1 deformable). False, after showing why in the status bar, when one
    // of the three sets is empty; true at once without an active object.
    bool initializeDeformation();
    bool setUpDeformation(Object* object, LongOperation& operation);
    // Scales the records' blend values by their distance to the third selection; the first
    // blending pass after the set-up overwrites them again.
    bool attenuateBlendValues(unsigned int nOfRecords, const std::vector<SurfelInterface*>& thirdSelection,
                              LongOperation& operation);
    // Forgets the records and the field, whose surfels may be gone.
    void releaseDeformableSurfels();
    // Recomputes every record's blend values from its field values when the function chosen on
    // the form differs from blendingFunction.
    void refreshBlendValues();
    // Moves every deformable surfel (and the saved originals) by step, weighted by its blend values.
    void applyDeformation(const HandleTransformation& step);
    // Whether a step moves eight surfels at a time where the processor has AVX2 (four otherwise);
    // the tests switch it off to check the four-lane build as well.
    static bool eightLaneSteps;
    HandleTransformation computeHandleTransformation() const;

    void updateRotationAxesOverlay();
    void drawRotationAxes();
    void projectRotationAxes();
    QPoint projectFramePoint(const Vector3D& framePoint) const;

    void handleMoveModePress(int button, int state, int x, int y);
    void handleRotationModePress(int button, int state);
    void handleMoveModeMove(int state, int x, int y);
    void handleRotationModeMove(int state, int x, int y);
    void rotateFrameWithTrackBall(int x, int y);
    // Lays the frame's axes on the tool normal; state picks which axis the normal becomes.
    void orientFrameOnToolNormal(int state);
    // Shows the renderer of the tool's preference for a drag; the release shows the one before.
    void useDragRenderer();
    void restoreRendererAfterDrag();
    void connectFeedback();
    void showStepSize();

    // Surface maintenance: resampling, fairing, colour interpolation, zombies, undo.
    // One pass over the live records, splitting the surfels stretched beyond maxAspectRatio. The
    // caller tells the scene.
    void resampleDeformableSurfels(float maxAspectRatio);
    // Splits stop before the object grows past maximumGrowth times its size at the set-up, or past
    // what memory allows; the drag goes on without them.
    static constexpr unsigned int maximumGrowth = 8;
    struct SplitBudget
    {
        std::size_t splits;
        bool byMemory;
    };
    SplitBudget splitBudget() const;
    // Zombies are the tool's display of the originals, never part of the model. showZombies
    // replaces the ones shown; removeZombies takes out exactly the surfels the tool added as
    // zombies (true when there were any); dropZombies also unchecks "Show Zombies", for whatever
    // ends the display without the user: leaving the tool, another active object, a set-up,
    // dropped originals. No zombie outlives the originals, so a set-up never takes one in.
    void showZombies();
    bool removeZombies();
    void dropZombies();
    void uncheckShowZombies();
    // Frees the originals, after their zombies.
    void releaseOriginals();
    // One position and colour per live record, from its surfel.
    void saveOriginals();
    // False when Esc stopped it before any colour changed.
    bool interpolateColors(LongOperation& operation);
    // The records were built on the active object's surfels (they are stale once it has gone).
    bool recordsAreCurrent() const;
    void restoreDeformableSurfels();

    int previousMouseX;
    int previousMouseY;
    QCursor* toolCursor;
    QCursor* normalCursor;
    QCursor* transformCursor;
    QIcon moveIconSet;
    QIcon rotationIconSet;
    QToolButton* toolButton;
    QMenu modePopupMenu;
    int moveItemId;
    int rotationItemId;
    int currentItemId;
    DeformerConfigurationWidget* configurationWidget;
    bool previewRendererEnabled;
    bool dynamicResamplingEnabled;
    bool cursorVisible;
    OrthoMapper* orthoMapper;
    Vector2D mousePosition;
    Vector3D* zeroRegionPositions;
    std::vector<Vector3D> oneRegionPositions;
    std::vector<DeformableSurfel>* deformableSurfels;
    // The surfels that deform, as the set-up's walk lists them: kept from one set-up to the next,
    // like the records, so that listing them does not pay for fresh pages.
    std::vector<SurfelInterface*> deformableList;
    unsigned int nOfDeformableSurfels;
    SurfelCollection* surfelCollection;
    NeighbourHood* zeroRegionNeighbourHood;
    NeighbourHood* oneRegionNeighbourHood;
    BlendingField* blendingField;
    Vector3D toolNormal;
    float deformationAmount;
    Vector3D* originalPositions;
    QRgb* originalColors;
    unsigned int nOfOriginals;
    // The size of the object at the set-up, against which resampling is budgeted.
    std::size_t nOfSurfelsAtSetUp = 0;
    // Where the originals were saved: the undo puts them back there.
    Vector3D* savedOriginalPositions = nullptr;
    // The zombies shown, in zombieCollection; the tool added each of them and removes them.
    std::vector<SurfelInterface*> zombies;
    SurfelCollection* zombieCollection = nullptr;
    unsigned int nOfBlendingNeighbours;
    BlendingFunction blendingFunction;
    QPolygon axesPoints;
    QPolygon angleArcPoints;
    float rotationMatrix[16];
    float translationMatrix[16];
    float axesMatrix[16];
    float arcAngle;
    bool axesVisible;

    // Which renderer the view showed before a drag switched to the tool's choice, so that the
    // release can bring it back.
    bool previewShownBeforeDrag = false;
    bool dragRendererInUse = false;
    // The form's switches report to the status bar while the tool is selected.
    std::vector<QMetaObject::Connection> feedback;
    // The left button went down on the surface: only such a drag deforms.
    bool leftDragOnSurface = false;

    // The tests read the mode and the flags, which have no accessors.
    friend class DeformerToolTestAccess;
};

extern "C" {
Q_DECL_EXPORT ToolInterface* createTool();
Q_DECL_EXPORT const char* getToolName();
}
