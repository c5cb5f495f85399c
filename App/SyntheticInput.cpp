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
    const QString text = (modifiers & ~Qt::ShiftModifier) ? QString() : QKeySequence(keyCode).toString().toLower();
    QKeyEvent pressEvent(QEvent::KeyPress, keyCode, modifiers, text.size() == 1 ? text : QString());
    QApplication::sendEvent(target, &pressEvent);
    QKeyEvent releaseEvent(QEvent::KeyRelease, keyCode, modifiers, text.size() == 1 ? text : QString());
    QApplication::sendEvent(target, &releaseEvent);
}

Qt::MouseButton SyntheticInput::parseButton(const QString& name)
{
    if (name == "left")
        return Qt::LeftButton;
    if (name == "middle")
        return Qt::MiddleButton;
    if (name == "right")
        return Qt::RightButton;
    return Qt::NoButton;
}

bool SyntheticInput::parseButtons(const QString& list, Qt::MouseButtons* buttons)
{
    Qt::MouseButtons parsed = Qt::NoButton;
    for (const QString& name : list.split(',', Qt::SkipEmptyParts)) {
        const Qt::MouseButton button = parseButton(name);
        if (button == Qt::NoButton)
            return false;
        parsed |= button;
    }
    *buttons = parsed;
    return true;
}

bool SyntheticInput::parseModifiers(const QString& list, Qt::KeyboardModifiers* modifiers)
{
    Qt::KeyboardModifiers parsed = Qt::NoModifier;
    for (const QString& name : list.split(',', Qt::SkipEmptyParts)) {
        if (name == "shift")
            parsed |= Qt::ShiftModifier;
        else if (name == "ctrl")
            parsed |= Qt::ControlModifier;
        else if (name == "alt")
            parsed |= Qt::AltModifier;
        else
            return false;
    }
    *modifiers = parsed;
    return true;
}

int SyntheticInput::parseKey(const QString& name)
{
    const QKeySequence sequence = QKeySequence::fromString(name.size() == 1 ? name.toUpper() : name);
    if (sequence.count() != 1)
        return 0;
    const int code = sequence[0].key();
    return code == Qt::Key_unknown ? 0 : code;
}
