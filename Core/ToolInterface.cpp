/*
 * Gives tools the scene navigation and the defaults they inherit. The press handler records where
 * the pointer is, and each move turns the step since then into a rotation, zoom or pan while the
 * global transformation is active. The remaining defaults take no key and keep no change for the
 * history.
 */
#include "ToolInterface.h"

#include "ButtonState.h"
#include "EventPixel.h"
#include "SceneNavigator.h"
#include "ToolChange.h"

#include <QKeyEvent>
#include <QMouseEvent>

ToolInterface::ToolInterface() : QObject(nullptr) {}

ToolInterface::~ToolInterface() = default;

void ToolInterface::handleMousePressEvent(QMouseEvent* event)
{
    const QPoint at = eventPixel(event);
    lastNavigationX = at.x();
    lastNavigationY = at.y();
}

void ToolInterface::handleMouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = eventPixel(event);
    const int x = at.x();
    const int y = at.y();
    if (globalTransformationActive) {
        const int state = buttonStateOf(event);
        if (state & ButtonState::LeftButton)
            SceneNavigator::rotate(lastNavigationX, lastNavigationY, x, y);
        else if (state & ButtonState::MidButton)
            SceneNavigator::zoom(y - lastNavigationY);
        else if (state & ButtonState::RightButton)
            SceneNavigator::pan(x - lastNavigationX, y - lastNavigationY);
    }
    // Recorded on plain moves too, so navigation switched on later starts from the current
    // position: from (100, 80) to (104, 77), a pan gets 4 and -3.
    lastNavigationX = x;
    lastNavigationY = y;
}

void ToolInterface::handleKeyPressEvent(QKeyEvent*)
{
    // Space, which turns the global transformation on, is handled by the tool manager.
}

void ToolInterface::setGlobalTransformationActive(bool on)
{
    globalTransformationActive = on;
}

bool ToolInterface::takesKey(int, int) const
{
    return false;
}

std::unique_ptr<ToolChange> ToolInterface::takeToolChange()
{
    return nullptr;
}

bool ToolInterface::followToolChange(ToolChange&, bool)
{
    return false;
}

ToolChange::~ToolChange() = default;
