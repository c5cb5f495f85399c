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

    // Surface maintenance: resampling, fairing, colour interpolation, zombies, undo.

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
    std::vector<DeformableSurfel>* deformableSurfels;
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
    unsigned int nOfBlendingNeighbours;
    BlendingFunction blendingFunction;
    QPolygon axesPoints;
    QPolygon angleArcPoints;
    float rotationMatrix[16];
    float translationMatrix[16];
    float axesMatrix[16];
    float arcAngle;
    bool axesVisible;

    // The tests read the mode and the flags, which have no accessors.
    friend class DeformerToolTestAccess;
};

extern "C" {
Q_DECL_EXPORT ToolInterface* createTool();
Q_DECL_EXPORT const char* getToolName();
}
