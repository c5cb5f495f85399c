// Mouse input: in move mode the left button deforms and the other buttons reshape the footprint;
// in rotation mode the buttons place and orient the rotation axes frame.
#include "DeformerTool.h"

#include "ButtonState.h"
#include "Configuration.h"
#include "DeformerConfigurationWidget.h"
#include "EditHistory.h"
#include "EventPixel.h"
#include "HandleFrame.h"
#include "MatrixUtility.h"
#include "ObjectPicker.h"
#include "OrthoMapper.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Scene.h"
#include "TrackBall.h"
#include "Transformer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <cmath>

namespace {

using namespace ButtonState;

int buttonBitOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return LeftButton;
    case Qt::RightButton:
        return RightButton;
    case Qt::MiddleButton:
        return MidButton;
    default:
        return NoButton;
    }
}

int xOf(const QMouseEvent* event)
{
    return eventPixel(event).x();
}

int yOf(const QMouseEvent* event)
{
    return eventPixel(event).y();
}

void setColumn(float* matrix, int column, const Vector3D& v)
{
    matrix[4 * column] = v.x;
    matrix[4 * column + 1] = v.y;
    matrix[4 * column + 2] = v.z;
}

} // namespace

void DeformerTool::handleMousePressEvent(QMouseEvent* event)
{
    ToolInterface::handleMousePressEvent(event);
    const int x = xOf(event);
    const int y = yOf(event);
    previousMouseX = x;
    previousMouseY = y;
    if (!orthoMapper || !configurationWidget)
        return;
    if (isGlobalTransformationActive()) {
        useDragRenderer();
        return;
    }
    const int button = buttonBitOf(event->button());
    const int state = buttonStateOf(event);
    if (currentItemId == moveItemId)
        handleMoveModePress(button, state, x, y);
    else if (currentItemId == rotationItemId)
        handleRotationModePress(button, state);
}

void DeformerTool::handleMoveModePress(int button, int state, int x, int y)
{
    // Only a left drag that starts on the active object's surface deforms: the surface under the
    // footprint may be another object's, in front of the active one or beside it. A press with a
    // modifier starts a drag that deforms along the tool normal of the last plain press.
    if (button == LeftButton)
        leftDragOnSurface = cursorVisible && footprintIsOnActiveObject();
    if (!cursorVisible)
        return;
    if (button == LeftButton && state == NoButton) {
        if (!leftDragOnSurface)
            return;
        EditHistory::getInstance()->nameStep(tr("Deformation"));
        if (configurationWidget->deformationContinuousRadioButton->isChecked()) {
            // The drag's steps follow the mouse; the first comes with the first move.
            useDragRenderer();
            toolNormal = orthoMapper->getToolNormalInObjectSpace() * orthoMapper->getZScale();
        } else if (configurationWidget->deformationDiscreteRadioButton->isChecked()) {
            deformationAmount = orthoMapper->getZScale() * 4.0f;
            toolNormal = orthoMapper->getToolNormalInObjectSpace();
            applyDeformation(computeHandleTransformation());
        }
        return;
    }
    if (button == MidButton) {
        orthoMapper->initAdjustCursorShape();
        previousMouseX = x;
        previousMouseY = y;
        return;
    }
    if (button == RightButton && recordsAreCurrent()) {
        EditHistory::getInstance()->nameStep(tr("Resampling"));
        resampleDeformableSurfels(2.0f);
        // The pass leaves telling the scene to its caller; without this the splits would not show.
        Scene::getInstance()->emitObjectModifiedSignal(true);
        Scene::getInstance()->emitRenderFrameSignal();
    }
}

bool DeformerTool::footprintIsOnActiveObject() const
{
    const Object* active = Scene::getInstance()->getActiveObject();
    if (!active)
        return false;
    const float depth = RendererManager::getInstance()->getMainRenderer()->getDepth(int(mousePosition.x),
                                                                                    int(mousePosition.y));
    return ObjectPicker::getObjectAt(Transformer::getSceneTransformer()->viewPortToScene(mousePosition, depth)) == active;
}

// The centre goes where the last hover showed the surface; a middle press also lays the axes on
// the surface normal and shows them.
void DeformerTool::handleRotationModePress(int button, int state)
{
    if ((button != LeftButton && button != MidButton) || !cursorVisible)
        return;
    const float depth = RendererManager::getInstance()->getMainRenderer()->getDepth(int(mousePosition.x),
                                                                                    int(mousePosition.y));
    const Vector3D centre = Transformer::getSceneTransformer()->viewPortToScene(mousePosition, depth);
    translationMatrix[12] = centre.x;
    translationMatrix[13] = centre.y;
    translationMatrix[14] = centre.z;
    const bool wasVisible = axesVisible;
    if (button == MidButton) {
        orientFrameOnToolNormal(state);
        axesVisible = true;
    }
    // A figure that was not shown is not on screen: painting it at the old points would leave
    // a stray copy there instead of erasing one.
    if (wasVisible) {
        updateRotationAxesOverlay();
    } else {
        projectRotationAxes();
        drawRotationAxes();
    }
}

void DeformerTool::orientFrameOnToolNormal(int state)
{
    const Vector3D n =
        unitOrZero(Transformer::getSceneTransformer()->objectToSceneVector(orthoMapper->getToolNormalInObjectSpace()));
    Vector3D u = perpendicularOf(n);
    Vector3D v = Vector3D::crossProduct(n, u);
    u.normalize();
    v.normalize();
    if (state == ControlButton) {
        setColumn(rotationMatrix, 0, n);
        setColumn(rotationMatrix, 1, u);
        setColumn(rotationMatrix, 2, v);
    } else if (state == ShiftButton) {
        setColumn(rotationMatrix, 0, v);
        setColumn(rotationMatrix, 1, n);
        setColumn(rotationMatrix, 2, u);
    } else {
        setColumn(rotationMatrix, 0, u);
        setColumn(rotationMatrix, 1, v);
        setColumn(rotationMatrix, 2, n);
    }
}

void DeformerTool::handleMouseMoveEvent(QMouseEvent* event)
{
    ToolInterface::handleMouseMoveEvent(event);
    if (!orthoMapper || !configurationWidget)
        return;
    const int state = buttonStateOf(event);
    if (isGlobalTransformationActive()) {
        // The base handler moved the scene; the frame's projection follows it.
        if (state & (LeftButton | RightButton | MidButton))
            updateRotationAxesOverlay();
        return;
    }
    if (currentItemId == moveItemId)
        handleMoveModeMove(state, xOf(event), yOf(event));
    else if (currentItemId == rotationItemId)
        handleRotationModeMove(state, xOf(event), yOf(event));
}

void DeformerTool::handleMoveModeMove(int state, int x, int y)
{
    // Adjustments measure from the press that remembered the shape: previousMouseY stays there.
    const int dy = y - previousMouseY;
    switch (state) {
    case MidButton:
        orthoMapper->adjustCursorShape(OrthoMapper::SIZE, dy);
        break;
    case MidButton | ShiftButton:
        orthoMapper->adjustCursorShape(OrthoMapper::WIDTH, dy);
        break;
    case MidButton | ControlButton:
        orthoMapper->adjustCursorShape(OrthoMapper::HEIGHT, dy);
        break;
    case MidButton | AltButton:
        orthoMapper->adjustCursorShape(OrthoMapper::ROTATION, dy);
        break;
    case RightButton:
        orthoMapper->adjustCursorShape(OrthoMapper::Z_FACTOR, dy);
        break;
    default:
        mousePosition = Vector2D(float(x), float(y));
        break;
    }

    if (!leftDragOnSurface)
        state &= ~LeftButton;
    if (configurationWidget->deformationContinuousRadioButton->isChecked() && (state & LeftButton)) {
        deformationAmount = float(previousMouseY - y) * 0.01f;
        applyDeformation(computeHandleTransformation());
        previousMouseX = x;
        previousMouseY = y;
        return;
    }

    cursorVisible = orthoMapper->drawCursor(mousePosition, 0.0f);
    if (!cursorVisible || state != LeftButton || !configurationWidget->deformationDiscreteRadioButton->isChecked())
        return;
    deformationAmount = orthoMapper->getZScale();
    toolNormal = orthoMapper->getToolNormalInObjectSpace();
    applyDeformation(computeHandleTransformation());
}

void DeformerTool::handleRotationModeMove(int state, int x, int y)
{
    mousePosition = Vector2D(float(x), float(y));
    cursorVisible = orthoMapper->drawCursor(mousePosition, 0.0f);
    bool frameChanged = true;
    switch (state) {
    case RightButton | ShiftButton:
        arcAngle += float(y - previousMouseY) * 0.04f;
        break;
    case RightButton | AltButton:
        translationMatrix[14] += float(2 * (y - previousMouseY));
        break;
    case RightButton | ControlButton:
        translationMatrix[12] += float(x - previousMouseX);
        translationMatrix[13] += float(previousMouseY - y);
        break;
    case RightButton:
        rotateFrameWithTrackBall(x, y);
        break;
    default:
        frameChanged = false;
        break;
    }
    if (frameChanged)
        updateRotationAxesOverlay();
    previousMouseX = x;
    previousMouseY = y;
}

void DeformerTool::rotateFrameWithTrackBall(int x, int y)
{
    const QSize size = Configuration::getInstance()->getViewPortSize();
    // An empty view port has no trackball to map onto.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const float w = float(size.width());
    const float h = float(size.height());
    const float in[4] = {float(previousMouseX) / w * 2.0f - 1.0f, float(previousMouseY) / h * 2.0f - 1.0f,
                         float(x) / w * 2.0f - 1.0f, float(y) / h * 2.0f - 1.0f};
    float out[4];
    if (!TrackBall::calculateRotationMatrix(in, out))
        return;
    float rotation[16];
    float product[16];
    MtrCreateRotation4x4fc(out[0] * 0.017453292f, out[1], out[2], out[3], rotation);
    MtrMult4x4f(rotation, rotationMatrix, product);
    MtrCopy4x4f(product, rotationMatrix);
}

HandleTransformation DeformerTool::computeHandleTransformation() const
{
    HandleTransformation step{};
    step.translationEnabled = configurationWidget->deformationTranslationCheckBox->isChecked();
    step.rotationEnabled = configurationWidget->deformationRotationCheckBox->isChecked();
    step.translation = toolNormal * deformationAmount;
    // Radians as typed; text that is no number, or no finite one, turns nothing.
    float typedAngle = configurationWidget->deformationAngleLineEdit->text().toFloat();
    if (!std::isfinite(typedAngle))
        typedAngle = 0.0f;
    step.angle = typedAngle * deformationAmount;
    if (!step.rotationEnabled)
        return step;

    const Transformer* transformer = Transformer::getSceneTransformer();
    Vector3D origin;
    Vector3D zAxisTip;
    MtrMultVector3DHom(axesMatrix, Vector3D(0.0f, 0.0f, 0.0f), &origin);
    MtrMultVector3DHom(axesMatrix, Vector3D(0.0f, 0.0f, 1.0f), &zAxisTip);
    setRotationFrame(step, transformer->sceneToObject(origin), transformer->sceneToObjectVector(zAxisTip - origin));
    return step;
}

void DeformerTool::handleMouseReleaseEvent(QMouseEvent* event)
{
    if (!configurationWidget)
        return;
    // A left drag that did not start on the surface did nothing, and its release does nothing.
    const bool idleLeftDrag = event->button() == Qt::LeftButton && !leftDragOnSurface;
    if (event->button() == Qt::LeftButton)
        leftDragOnSurface = false;
    if (!idleLeftDrag && !isGlobalTransformationActive() && configurationWidget->dynamicResamplingCheckBox->isChecked()
        && configurationWidget->deformationContinuousRadioButton->isChecked() && recordsAreCurrent()) {
        resampleDeformableSurfels(2.0f);
        if (configurationWidget->automaticFairingCheckbox->isChecked())
            handleFairing();
        Scene::getInstance()->emitObjectModifiedSignal(false);
        Scene::getInstance()->emitRenderFrameSignal();
    }
    restoreRendererAfterDrag();
}

void DeformerTool::useDragRenderer()
{
    RendererManager* renderers = RendererManager::getInstance();
    if (!dragRendererInUse) {
        previewShownBeforeDrag = renderers->isPreviewRendererEnabled();
        dragRendererInUse = true;
    }
    renderers->setPreviewRendererEnabled(previewRendererEnabled, true);
}

// The host's preference (Configuration) is "preview while dragging", not the renderer to show
// afterwards: handing that back would leave the view in the preview after every drag. The choice
// the user made in the renderer menu is what the press replaced, so that comes back.
void DeformerTool::restoreRendererAfterDrag()
{
    if (!dragRendererInUse)
        return;
    dragRendererInUse = false;
    RendererManager::getInstance()->setPreviewRendererEnabled(previewShownBeforeDrag, true);
}
