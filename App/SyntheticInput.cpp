/*
 * Builds Qt mouse and key events and delivers them straight to the target widget, so its handlers
 * have run by the time a call returns. The held buttons are static, shared by all instances, and
 * carry over from one call to the next: a press adds to them, a release removes, and a move
 * replaces them. Without a target no event is sent, yet the held buttons still change.
 */
#include "SyntheticInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWidget>

Qt::MouseButtons SyntheticInput::heldButtons = Qt::NoButton;

void SyntheticInput::sendMouse(int type, Qt::MouseButton button, const QPointF& at, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers modifiers)
{
    if (!target)
        return;
    const QPointF global = target->mapToGlobal(at);
    QMouseEvent event(static_cast<QEvent::Type>(type), at, at, global, button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

void SyntheticInput::press(Qt::MouseButton button, const QPointF& at, Qt::KeyboardModifiers modifiers)
{
    // Updated before sending, since Qt's press event counts the new button among those held; a
    // release likewise leaves its own button out.
    heldButtons |= button;
    sendMouse(QEvent::MouseButtonPress, button, at, heldButtons, modifiers);
}

void SyntheticInput::release(Qt::MouseButton button, const QPointF& at, Qt::KeyboardModifiers modifiers)
{
    heldButtons &= ~Qt::MouseButtons(button);
    sendMouse(QEvent::MouseButtonRelease, button, at, heldButtons, modifiers);
}

void SyntheticInput::move(const QPointF& at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    heldButtons = buttons;
    sendMouse(QEvent::MouseMove, Qt::NoButton, at, buttons, modifiers);
}

void SyntheticInput::drag(Qt::MouseButton button, const QPointF& from, const QPointF& to, int steps,
                          Qt::KeyboardModifiers modifiers, const std::function<void()>& betweenSteps)
{
    press(button, from, modifiers);
    betweenSteps();
    for (int i = 1; i <= steps; ++i) {
        // With 4 steps from x 0 to 100 the moves land on 25, 50, 75 and 100. Zero steps send no
        // move, just the press and release.
        const QPointF at = from + (to - from) * (double(i) / steps);
        move(at, heldButtons, modifiers);
        betweenSteps();
    }
    release(button, to, modifiers);
}

void SyntheticInput::key(int keyCode, Qt::KeyboardModifiers modifiers)
{
    if (!target)
        return;
    // Text goes along only for a one-character name with no modifier but Shift: Key_Z carries "z",
    // while F1 or Ctrl+Z carries none.
    const QString text = (modifiers & ~Qt::ShiftModifier) ? QString() : QKeySequence(keyCode).toString().toLower();
    QKeyEvent pressEvent(QEvent::KeyPress, keyCode, modifiers, text.size() == 1 ? text : QString());
    QApplication::sendEvent(target, &pressEvent);
    QKeyEvent releaseEvent(QEvent::KeyRelease, keyCode, modifiers, text.size() == 1 ? text : QString());
    QApplication::sendEvent(target, &releaseEvent);
}
