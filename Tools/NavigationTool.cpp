/*
 * Turns mouse input over the render view into camera movement. A press stores the pixel; each move
 * passes SceneNavigator the way from the stored pixel to the new one and then stores that, so a
 * drag is a chain of small steps. The first press may bring in the preview renderer, and dragging
 * stays true until the last button is up. That release, or a tool change in mid-drag, restores the
 * renderer the user chose.
 */
#include "NavigationTool.h"

#include "ButtonState.h"
#include "Configuration.h"
#include "EventPixel.h"
#include "RendererManager.h"
#include "SceneNavigator.h"
#include "ToolIcons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

NavigationTool::NavigationTool() : cursor(new QCursor(Qt::OpenHandCursor)) {}

NavigationTool::~NavigationTool()
{
    delete cursor;
}

QToolButton* NavigationTool::addButtonToToolBar(QToolBar* toolBar)
{
    toolButton = new QToolButton(toolBar);
    toolButton->setIcon(ToolIcons::navigationIcon());
    toolButton->setToolTip(tr("Navigation (<b>N</b>)"));
    toolButton->setStatusTip(tr("Rotate (left drag), zoom (middle drag or wheel) and move (right drag) the view; "
                                "double click fits the view"));
    toolButton->setObjectName("Navigation Tool");
    toolButton->setCheckable(true);
    toolBar->addWidget(toolButton);
    return toolButton;
}

void NavigationTool::handleMousePressEvent(QMouseEvent* event)
{
    ToolInterface::handleMousePressEvent(event);
    lastX = eventPixel(event).x();
    lastY = eventPixel(event).y();
    if (event->type() == QEvent::MouseButtonDblClick && event->button() == Qt::LeftButton) {
        SceneNavigator::fitView();
        return;
    }
    // Large models stay fluid while the view moves when the preview renderer takes over.
    if (!dragging && Configuration::getInstance()->isPreviewRendererEnabled())
        RendererManager::getInstance()->setPreviewRendererEnabled(true, false);
    // Set whether or not the preview came on: giveBackChosenRenderer compares the two states and
    // does nothing when they agree.
    dragging = true;
}

void NavigationTool::handleMouseReleaseEvent(QMouseEvent* event)
{
    // On a release, buttons() holds those still down, so letting go of one of two buttons keeps
    // the drag going.
    if (event->buttons() != Qt::NoButton || !dragging)
        return;
    dragging = false;
    giveBackChosenRenderer();
}

// The preview shown for the drag goes; the renderer the user chose comes back.
void NavigationTool::giveBackChosenRenderer()
{
    RendererManager* renderers = RendererManager::getInstance();
    if (renderers->isPreviewRendererEnabled() != renderers->isPreviewRendererChosen())
        renderers->setPreviewRendererEnabled(renderers->isPreviewRendererChosen(), true);
}

void NavigationTool::handleMouseMoveEvent(QMouseEvent* event)
{
    if (isGlobalTransformationActive()) {
        ToolInterface::handleMouseMoveEvent(event);
        return;
    }
    const int x = eventPixel(event).x();
    const int y = eventPixel(event).y();
    const int state = buttonStateOf(event);
    // With several buttons down the first match wins. A middle drag from y 200 to 212 zooms by 12.
    if (state & ButtonState::LeftButton)
        SceneNavigator::rotate(lastX, lastY, x, y);
    else if (state & ButtonState::MidButton)
        SceneNavigator::zoom(y - lastY);
    else if (state & ButtonState::RightButton)
        SceneNavigator::pan(x - lastX, y - lastY);
    lastX = x;
    lastY = y;
}

void NavigationTool::handleKeyPressEvent(QKeyEvent* event)
{
    ToolInterface::handleKeyPressEvent(event);
    event->ignore();
}

void NavigationTool::handleKeyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void NavigationTool::selectTool()
{
    dragging = false;
}

void NavigationTool::deselectTool()
{
    // Does the work of the release, since one arriving later finds dragging false and returns.
    if (dragging)
        giveBackChosenRenderer();
    dragging = false;
}
