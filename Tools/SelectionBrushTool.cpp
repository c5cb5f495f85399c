// oneTBB before Qt: Qt's "emit" macro breaks its headers.
#include <tbb/parallel_for.h>

#include "SelectionBrushTool.h"

#include "ButtonState.h"
#include "EditHistory.h"
#include "EventPixel.h"
#include "MatrixUtility.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Scene.h"
#include "SelectionBrushWidget.h"
#include "ToolIcons.h"
#include "Transformer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

QWidget* renderView()
{
    return RendererManager::getInstance()->getMainRenderer()->getRendererWidget();
}

} // namespace

SelectionBrushTool::SelectionBrushTool() : cursor(new QCursor(Qt::CrossCursor)) {}

SelectionBrushTool::~SelectionBrushTool()
{
    delete configurationWidget;
    delete cursor;
}

QToolButton* SelectionBrushTool::addButtonToToolBar(QToolBar* toolBar)
{
    toolButton = new QToolButton(toolBar);
    toolButton->setIcon(ToolIcons::selectionBrushIcon());
    toolButton->setToolTip(tr("Selection Brush (<b>S</b>)"));
    toolButton->setStatusTip(tr("Paint selections: left drag adds, Shift+left drag removes"));
    toolButton->setObjectName("Selection Brush Tool");
    toolButton->setCheckable(true);
    toolBar->addWidget(toolButton);
    configurationWidget = new SelectionBrushWidget();
    toolButton->setEnabled(isAvailable());
    return toolButton;
}

QWidget* SelectionBrushTool::getToolConfigurationWidget() const
{
    return configurationWidget;
}

bool SelectionBrushTool::isAvailable() const
{
    return RendererManager::getInstance()->getMainRenderer()->isRendererReady() &&
           Scene::getInstance()->getNofObjects() > 0;
}

std::size_t SelectionBrushTool::paint(const Vector2D& centre, float radius, unsigned int flag, bool on, bool through)
{
    Scene* scene = Scene::getInstance();
    Object* object = scene->getActiveObject();
    RendererInterface* renderer = RendererManager::getInstance()->getMainRenderer();
    if (!object || !renderer->isRendererReady() || radius <= 0.0f)
        return 0;
    const Transformer* transformer = Transformer::getSceneTransformer();
    const float* objectToScene = object->getObjectTransformation();
    const Camera camera = transformer->getCamera();
    const float squaredRadius = radius * radius;
    SurfelCollection* collection = object->getSurfelCollection();

    // Find the surfels first, in parallel; the flags change afterwards, in collection order.
    std::vector<std::vector<SurfelInterface*>> hitsPerChunk(collection->getNofChunks());
    tbb::parallel_for(std::size_t(0), collection->getNofChunks(), [&](std::size_t c) {
        const SurfelCollection::Chunk chunk = collection->getChunk(c);
        for (std::uint32_t i = 0; i < chunk.size; ++i) {
            if (!chunk.live[i] || chunk.surfels[i].isFlagOn(flag) == on)
                continue;
            const SurfelInterface& surfel = chunk.surfels[i];
            Vector3D p;
            MtrMultVector3DHom(objectToScene, surfel.getPosition(), &p);
            const Vector3D pixel = camera.sceneToViewPort(p);
            const float dx = pixel.x - centre.x, dy = pixel.y - centre.y;
            if (!(dx * dx + dy * dy <= squaredRadius) || !(pixel.z >= 0.0f && pixel.z <= 1.0f))
                continue;
            if (through) {
                hitsPerChunk[c].push_back(const_cast<SurfelInterface*>(&surfel));
                continue;
            }
            const float shown = renderer->getDepth(int(pixel.x), int(pixel.y));
            if (shown >= 1.0f)
                continue;
            // Visible when the surfel, pulled towards the camera by twice its size, is not behind
            // what the view shows there.
            Vector3D axis;
            MtrMultVector3D(objectToScene, surfel.getTangentAxisOne(), &axis);
            Vector3D towardsCamera = camera.towardsViewer(p);
            towardsCamera.normalize();
            const Vector3D pulled = p + towardsCamera * (2.0f * axis.getLength());
            if (camera.sceneToViewPort(pulled).z <= shown)
                hitsPerChunk[c].push_back(const_cast<SurfelInterface*>(&surfel));
        }
    });
    std::size_t changed = 0;
    for (const auto& hits : hitsPerChunk)
        for (SurfelInterface* surfel : hits) {
            scene->setSurfelFlagOn(surfel, flag, on, false);
            ++changed;
        }
    if (changed) {
        scene->emitObjectModifiedSignal(false);
        scene->emitRenderFrameSignal();
    }
    return changed;
}

void SelectionBrushTool::handleMousePressEvent(QMouseEvent* event)
{
    ToolInterface::handleMousePressEvent(event);
    mousePosition = eventPixel(event);
    if (isGlobalTransformationActive() || event->button() != Qt::LeftButton)
        return;
    painting = true;
    EditHistory::getInstance()->nameStep(tr("Brush Stroke"));
    removing = (buttonStateOf(event) & ButtonState::ShiftButton) != 0;
    paintAtMouse();
}

void SelectionBrushTool::paintAtMouse()
{
    paint(Vector2D(mousePosition.x(), mousePosition.y()), float(configurationWidget->getBrushRadius()),
          configurationWidget->getSelectionFlag(), !removing, configurationWidget->isPaintingThrough());
}

void SelectionBrushTool::handleMouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        painting = false;
}

void SelectionBrushTool::handleMouseMoveEvent(QMouseEvent* event)
{
    ToolInterface::handleMouseMoveEvent(event);
    mousePosition = eventPixel(event);
    mouseInside = true;
    if (painting && !isGlobalTransformationActive() && (event->buttons() & Qt::LeftButton))
        paintAtMouse();
    eraseOutline();
    drawOutline();
}

void SelectionBrushTool::handleKeyPressEvent(QKeyEvent* event)
{
    ToolInterface::handleKeyPressEvent(event);
    event->ignore();
}

void SelectionBrushTool::handleKeyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void SelectionBrushTool::selectTool()
{
    painting = false;
    outlineDrawn = false;
    if (QWidget* view = renderView())
        view->setMouseTracking(true);
}

void SelectionBrushTool::deselectTool()
{
    eraseOutline();
    painting = false;
    mouseInside = false;
    if (QWidget* view = renderView())
        view->setMouseTracking(false);
}

void SelectionBrushTool::handleRendererWidgetRepainted()
{
    // The new frame has no outline on it any more.
    outlineDrawn = false;
    drawOutline();
}

void SelectionBrushTool::drawOutline()
{
    QWidget* view = renderView();
    if (!view || !mouseInside || !configurationWidget || isGlobalTransformationActive())
        return;
    outlinePosition = mousePosition;
    outlineRadius = configurationWidget->getBrushRadius();
    QPainter painter(view);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(outlinePosition, outlineRadius, outlineRadius);
    outlineDrawn = true;
}

void SelectionBrushTool::eraseOutline()
{
    QWidget* view = renderView();
    if (!view || !outlineDrawn)
        return;
    QPainter painter(view);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(outlinePosition, outlineRadius, outlineRadius);
    outlineDrawn = false;
}
