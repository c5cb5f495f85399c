/*
 * Translates Qt's button and modifier flags into ButtonState bits. Two helpers each map one flag
 * set, and the overloads OR the results, which cannot collide because the bits are distinct. Flags
 * without a ButtonState counterpart are dropped.
 */
#include "ButtonState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

int bitsOfButtons(Qt::MouseButtons buttons)
{
    int bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= ButtonState::LeftButton;
    if (buttons & Qt::RightButton)
        bits |= ButtonState::RightButton;
    if (buttons & Qt::MiddleButton)
        bits |= ButtonState::MidButton;
    return bits;
}

int bitsOfModifiers(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= ButtonState::ShiftButton;
    if (modifiers & Qt::ControlModifier)
        bits |= ButtonState::ControlButton;
    if (modifiers & Qt::AltModifier)
        bits |= ButtonState::AltButton;
    return bits;
}

} // namespace

int buttonStateOf(const QMouseEvent* event)
{
    // Qt's buttons() already includes the button of a press and already lacks that of a release,
    // so both are corrected to the state before the event. Pressing right with left and Shift held
    // gives 1 | 8 = 9.
    Qt::MouseButtons held = event->buttons();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        held &= ~event->button();
        break;
    case QEvent::MouseButtonRelease:
        held |= event->button();
        break;
    default:
        break;
    }
    return bitsOfButtons(held) | bitsOfModifiers(event->modifiers());
}

int buttonStateOf(const QKeyEvent* event)
{
    // A key event carries no mouse buttons, so they come from the application's state.
    return bitsOfButtons(QGuiApplication::mouseButtons()) | bitsOfModifiers(event->modifiers());
}

int buttonStateOf(Qt::KeyboardModifiers modifiers)
{
    return bitsOfModifiers(modifiers);
}
