/*
 * Sets or clears a selection flag on surfels under the mouse. A left press either starts a brush
 * stroke, which paints a circle at the press and again as the mouse moves, or, when the widget
 * names a figure shape, starts a rectangle or lasso that selects on release. Both ways share the
 * mouse position and the add or remove choice made at the press. The brush outline and the figure
 * lie over the rendered frame, so they are taken off before they move, and merely forgotten once a
 * repaint has replaced the frame.
 */
#include "SelectionBrushTool.h"

#include "ButtonState.h"
#include "EditHistory.h"
#include "EventPixel.h"
#include "RendererInterface.h"
#include "RendererManager.h"
#include "Scene.h"
#include "SelectionBrushWidget.h"
#include "StatusBar.h"
#include "ToolIcons.h"
#include "ToolManager.h"
#include "ViewSelection.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

namespace {

QWidget* renderView()
{
    return RendererManager::getInstance()->getMainRenderer()->getRendererWidget();
}

// The number a person knows the selection by: 1, 2 or 3 for the flags 1, 2 and 4.
int selectionNumberOf(unsigned int flag)
{
    return flag == 4 ? 3 : int(flag);
}

void say(const QString& message)
{
    StatusBar::getInstance()->showMessage(message, -1);
}

} // namespace

SelectionBrushTool::SelectionBrushTool() : cursor(new QCursor(Qt::CrossCursor)) {}

SelectionBrushTool::~SelectionBrushTool()
{
    // The widget is created without a parent, so it is deleted here; the button is a child of the
    // toolbar, which deletes it.
    delete configurationWidget;
    delete cursor;
}

QToolButton* SelectionBrushTool::addButtonToToolBar(QToolBar* toolBar)
{
    toolButton = new QToolButton(toolBar);
    toolButton->setIcon(ToolIcons::selectionBrushIcon());
    toolButton->setToolTip(tr("Selection Brush (<b>S</b>)"));
    toolButton->setStatusTip(tr("Select with a brush, a rectangle or a lasso: left drag adds, Shift+left drag removes"));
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
    return ViewSelection::setInCircle(centre, radius, flag, on, through);
}

void SelectionBrushTool::handleMousePressEvent(QMouseEvent* event)
{
    ToolInterface::handleMousePressEvent(event);
    mousePosition = eventPixel(event);
    if (isGlobalTransformationActive() || event->button() != Qt::LeftButton)
        return;
    // Shift is read once at the press and holds for the whole drag; pressing or letting go of it
    // later changes nothing.
    removing = (buttonStateOf(event) & ButtonState::ShiftButton) != 0;
    if (const std::optional<ViewRegion::Shape> shape = configurationWidget->getFigureShape()) {
        // The brush outline goes before the figure appears, since drawOutline paints none while a
        // figure shape is chosen.
        eraseOutline();
        figure.start(*shape, mousePosition);
        drawingFigure = true;
        figureOverlay.show(renderView(), figure.getOutline());
        emit figureStarted();
        return;
    }
    painting = true;
    // The step is named before the first circle is painted, so a click without a move is also a
    // named stroke.
    EditHistory::getInstance()->nameStep(tr("Brush Stroke"));
    paintAtMouse();
}

// Reads radius, flag and depth choice from the widget for each circle, so a change during a stroke
// applies from the next one.
void SelectionBrushTool::paintAtMouse()
{
    paint(Vector2D(mousePosition.x(), mousePosition.y()), float(configurationWidget->getBrushRadius()),
          configurationWidget->getSelectionFlag(), !removing, configurationWidget->isPaintingThrough());
}

void SelectionBrushTool::handleMouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared ahead of the figure test, so the release ends a brush stroke as well.
    painting = false;
    if (!drawingFigure)
        return;
    // A release that comes while the tool manager cancels the drag must not select, so the figure
    // is dropped instead.
    if (ToolManager::getInstance()->isCancellingDrag()) {
        dropFigure();
        return;
    }
    // The release point becomes the last point of the figure, even if no move event reported it.
    figure.moveTo(eventPixel(event));
    finishFigure();
}

// The release selects what the figure encloses, as one step of the history.
void SelectionBrushTool::finishFigure()
{
    figureOverlay.hide();
    drawingFigure = false;
    const bool rectangle = figure.getShape() == ViewRegion::Shape::Rectangle;
    const ViewRegion region = figure.getRegion();
    // A press and release without a drag gets its own hint; a figure that moved but encloses
    // nothing reports the region's reason.
    if (!figure.hasMoved())
        say(rectangle ? tr("Nothing selected: drag to draw a rectangle") : tr("Nothing selected: drag to draw a lasso"));
    else if (region.isEmpty())
        say(tr("Nothing selected: %1").arg(region.getWhyEmpty()));
    else {
        const unsigned int flag = configurationWidget->getSelectionFlag();
        const bool through = configurationWidget->isPaintingThrough();
        selectInRegion(region, flag, !removing, through);
        emit regionSelected(region, flag, !removing, through);
    }
    // Sent on each of the three outcomes, so that every figureStarted is matched by an end;
    // dropFigure sends it for a figure that is abandoned.
    emit figureEnded();
}

std::size_t SelectionBrushTool::selectInRegion(const ViewRegion& region, unsigned int flag, bool on, bool through)
{
    // finishFigure has already turned empty regions away; for a direct caller this returns 0
    // before a history step is named.
    if (region.isEmpty())
        return 0;
    EditHistory::getInstance()->nameStep(region.getStepName());
    const std::size_t changed = ViewSelection::setInRegion(region, flag, on, through);
    const int number = selectionNumberOf(flag);
    say(on ? tr("%1: %2 surfels added to selection %3").arg(region.getStepName()).arg(changed).arg(number)
           : tr("%1: %2 surfels removed from selection %3").arg(region.getStepName()).arg(changed).arg(number));
    return changed;
}

// Abandons the figure without touching the selection. Without a figure in progress it stays
// silent, so deselectTool and setGlobalTransformationActive can call it at any time.
void SelectionBrushTool::dropFigure()
{
    figureOverlay.hide();
    if (!drawingFigure)
        return;
    drawingFigure = false;
    say(figure.getShape() == ViewRegion::Shape::Rectangle ? tr("Rectangle dropped: nothing selected")
                                                          : tr("Lasso dropped: nothing selected"));
    emit figureEnded();
}

void SelectionBrushTool::handleMouseMoveEvent(QMouseEvent* event)
{
    ToolInterface::handleMouseMoveEvent(event);
    mousePosition = eventPixel(event);
    mouseInside = true;
    // The held button is checked besides painting, so a stroke whose release never arrived does
    // not go on painting under a free mouse.
    if (painting && !isGlobalTransformationActive() && (event->buttons() & Qt::LeftButton))
        paintAtMouse();
    if (drawingFigure && (event->buttons() & Qt::LeftButton)) {
        // The old outline is hidden before the figure takes the new point, and the new one shown
        // after it.
        figureOverlay.hide();
        figure.moveTo(mousePosition);
        figureOverlay.show(renderView(), figure.getOutline());
    }
    eraseOutline();
    drawOutline();
}

void SelectionBrushTool::handleKeyPressEvent(QKeyEvent* event)
{
    ToolInterface::handleKeyPressEvent(event);
    // An ignored key event is passed on by Qt to the parent widget, so keys this tool does not use
    // still reach their handlers.
    event->ignore();
}

void SelectionBrushTool::setGlobalTransformationActive(bool on)
{
    // The view is about to move under the figure, which would no longer enclose what it showed.
    if (on)
        dropFigure();
    ToolInterface::setGlobalTransformationActive(on);
}

void SelectionBrushTool::handleKeyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void SelectionBrushTool::selectTool()
{
    painting = false;
    drawingFigure = false;
    // Only the flag is reset: erasing an outline that is not on the frame would paint one, as XOR
    // works both ways.
    outlineDrawn = false;
    figureOverlay.forget();
    // Without tracking, Qt sends moves only while a button is down, and the outline could not
    // follow a free mouse.
    if (QWidget* view = renderView())
        view->setMouseTracking(true);
}

void SelectionBrushTool::deselectTool()
{
    eraseOutline();
    dropFigure();
    painting = false;
    // Keeps a later repaint from drawing the outline again; the next move event sets it back to
    // true.
    mouseInside = false;
    if (QWidget* view = renderView())
        view->setMouseTracking(false);
}

void SelectionBrushTool::handleRendererWidgetRepainted()
{
    // The new frame has no outline on it any more.
    outlineDrawn = false;
    figureOverlay.forget();
    drawOutline();
    if (drawingFigure)
        figureOverlay.show(renderView(), figure.getOutline());
}

void SelectionBrushTool::drawOutline()
{
    QWidget* view = renderView();
    if (!view || !mouseInside || !configurationWidget || isGlobalTransformationActive() ||
        configurationWidget->getFigureShape())
        return;
    // The position and radius are kept for eraseOutline, because the mouse or the widget's radius
    // may have changed by then.
    outlinePosition = mousePosition;
    outlineRadius = configurationWidget->getBrushRadius();
    QPainter painter(view);
    // White XOR inverts a channel, and a second pass restores it: 0x30 becomes 0xcf, then 0x30
    // again.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(outlinePosition, outlineRadius, outlineRadius);
    outlineDrawn = true;
}

// Paints the same ellipse again with the same pen and mode, at the stored position and radius; any
// difference would leave stray pixels. outlineDrawn keeps it from running twice.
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
