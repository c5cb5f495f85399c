#pragma once

#include <QtCore/qnamespace.h>

class QKeyEvent;
class QMouseEvent;

// The button-state bits of mouse and key events as tools compare them: the mouse buttons and the
// keyboard modifiers in one int.
namespace ButtonState {
enum Bits { NoButton = 0, LeftButton = 1, RightButton = 2, MidButton = 4, ShiftButton = 8, ControlButton = 16, AltButton = 32 };
}

// For a press: the buttons held before the press; for a move: the buttons held; for a release: the
// buttons held before the release (the released one included); plus the modifiers.
int buttonStateOf(const QMouseEvent* event);
// The modifiers (and the mouse buttons held at the time) of a key event.
int buttonStateOf(const QKeyEvent* event);
// The modifiers alone, as a shortcut's key combination carries them.
int buttonStateOf(Qt::KeyboardModifiers modifiers);
