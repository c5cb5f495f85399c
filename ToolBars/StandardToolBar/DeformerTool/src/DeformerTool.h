#pragma once

#include "BlendingField.h"
#include "DeformableSurfel.h"
#include "DeformerEngine.h"
#include "ToolInterface.h"
#include "Vector2D.h"
#include "Vector3D.h"

#include <QIcon>
#include <QMenu>
#include <QPolygon>
#include <QRgb>

#include <memory>
#include <vector>

class DeformerConfigurationWidget;
class OrthoMapper;

// Interactive free-form deformation of the active object. The first selection stays fixed, the
// second is the handle the user drags; everything not in the first deforms. The button's popup
// menu switches between move mode (drag to deform) and rotation mode (place the rotation axes).
// The tool adapts its engine (DeformerEngine) to the window: it reads the form, the keys and the
// mouse, runs the engine's passes with their progress, and says in the status bar what went wrong.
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

public slots:
    void handleRendererWidgetRepainted() override;
    void handleFairing();

public:
    // Its letter commands, Ctrl+Z (its own undo) among them, win over the editor's shortcuts.
    bool takesKey(int key, int state) const override;
    // What a step changed in the engine goes with the step; an undo or redo of it takes the engine
    // back or forth without a new set-up.
    std::unique_ptr<ToolChange> takeToolChange() override;
    bool followToolChange(ToolChange& change, bool undoing) override;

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
    int addModeItem(const QIcon& icon, const QString& toolTip);
    QString whatsThisText() const;

    // Sets the engine up on the active object's selections (1 fixed, 2 the handle, all without 1
    // deformable). False, after showing why in the status bar, when one of the three sets is
    // empty or the set-up was stopped; true at once without an active object.
    bool initializeDeformation();
    // Forgets the records and the field, whose surfels may be gone.
    void releaseDeformableSurfels();
    // The blending function chosen on the form, brought into force.
    void refreshBlendValues();
    // Moves every deformable surfel (and the saved originals) by step, weighted by its blend values,
    // splits what the step stretched while dynamic resampling is on, and tells the scene.
    void applyDeformation(const HandleTransformation& step);
    HandleTransformation computeHandleTransformation() const;

    void updateRotationAxesOverlay();
    void drawRotationAxes();
    void projectRotationAxes();
    QPoint projectFramePoint(const Vector3D& framePoint) const;

    void handleMoveModePress(int button, int state, int x, int y);
    // Whether the surface under the footprint cursor is the active object's.
    bool footprintIsOnActiveObject() const;
    void handleRotationModePress(int button, int state);
    void handleMoveModeMove(int state, int x, int y);
    void handleRotationModeMove(int state, int x, int y);
    void rotateFrameWithTrackBall(int x, int y);
    // Lays the frame's axes on the tool normal; state picks which axis the normal becomes.
    void orientFrameOnToolNormal(int state);
    // Shows the renderer of the tool's preference for a drag; the release shows the one before.
    void useDragRenderer();
    void restoreRendererAfterDrag();

    // Surface maintenance: one resampling pass over the live records, splitting the surfels
    // stretched beyond maxAspectRatio (the caller tells the scene); the originals; zombies; undo.
    void resampleDeformableSurfels(float maxAspectRatio);
    // A pass of the engine that splits (pass(splitColor, progress)), with the form's split colour,
    // the progress of a large pass and what a pass that did not go through says.
    void runResamplingPass(const std::function<DeformerEngine::ResamplingResult(
                               const QRgb* splitColor, const DeformerEngine::Progress& progress)>& pass);
    // Zombies are the tool's display of the originals, never part of the model. dropZombies ends
    // the display without the user (leaving the tool, another active object, a set-up, dropped
    // originals) and unchecks "Show Zombies" if zombies were shown.
    void dropZombies();
    void uncheckShowZombies();
    void showZombiesAfresh();
    // Frees the originals, after their zombies.
    void releaseOriginals();
    // The engine was set up on the active object's surfels (its records are stale once it has gone).
    bool recordsAreCurrent() const;
    void restoreDeformableSurfels();

    int previousMouseX;
    int previousMouseY;
    QCursor* toolCursor;
    std::unique_ptr<QCursor> normalCursor;
    std::unique_ptr<QCursor> transformCursor;
    QIcon moveIconSet;
    QIcon rotationIconSet;
    QToolButton* toolButton;
    QMenu modePopupMenu;
    int moveItemId;
    int rotationItemId;
    int currentItemId;
    std::unique_ptr<DeformerConfigurationWidget> configurationWidget;
    bool previewRendererEnabled;
    bool dynamicResamplingEnabled;
    bool cursorVisible;
    std::unique_ptr<OrthoMapper> orthoMapper;
    Vector2D mousePosition;
    Vector3D toolNormal;
    float deformationAmount;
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
    // The left button went down on the surface: only such a drag deforms.
    bool leftDragOnSurface = false;

    // Records, blending field, searches, originals and zombies: all the deformation keeps.
    DeformerEngine engine;

    // The tests read the mode and the flags, which have no accessors.
    friend class DeformerToolTestAccess;
};
extern "C" {
Q_DECL_EXPORT ToolInterface* createTool();
Q_DECL_EXPORT const char* getToolName();
}
