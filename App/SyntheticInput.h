#pragma once

#include <QPointF>
#include <QString>

#include <functional>

class QWidget;

// Sends mouse and key events to a widget as a person's input would arrive, keeping track of the
// buttons held so that press, move and release events carry the right button sets.
class SyntheticInput
{
public:
    explicit SyntheticInput(QWidget* target) : target(target) {}

    void press(Qt::MouseButton button, const QPointF& at, Qt::KeyboardModifiers modifiers);
    void release(Qt::MouseButton button, const QPointF& at, Qt::KeyboardModifiers modifiers);
    void move(const QPointF& at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // Press at from, steps equal moves to to, release there; between events betweenSteps runs.
    void drag(Qt::MouseButton button, const QPointF& from, const QPointF& to, int steps,
              Qt::KeyboardModifiers modifiers, const std::function<void()>& betweenSteps);
    void key(int keyCode, Qt::KeyboardModifiers modifiers);

    // The buttons a script believes held, shared by every SyntheticInput.
    static Qt::MouseButtons heldButtons;

private:
    void sendMouse(int type, Qt::MouseButton button, const QPointF& at, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers);

    QWidget* target;
};
