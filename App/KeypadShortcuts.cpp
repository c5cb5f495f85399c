/*
 * Watches the key events of the whole application and turns a keypad key into the action whose
 * shortcut it matches. The shortcut override and the key press go through the same checks:
 * accepting the first makes Qt deliver the second, and the second triggers the action.
 */
#include "KeypadShortcuts.h"

#include "ToolKeyForwarder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

KeypadShortcuts::KeypadShortcuts(QWidget* window) : window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool KeypadShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType() || !window)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::KeypadModifier))
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window || ToolKeyForwarder::keepsItsOwnKeys(QApplication::focusWidget()))
        return false;
    QAction* action = actionFor(key);
    if (!action)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Accepted, the key comes as a key press, which the editor makes a step of its own.
        key->accept();
        return true;
    }
    // A held key sends its press again and again; the repeats are swallowed without a trigger, so
    // a checkable action does not flip back and forth.
    if (!key->isAutoRepeat())
        action->trigger();
    return true;
}

QAction* KeypadShortcuts::actionFor(const QKeyEvent* key) const
{
    const QKeySequence pressed(key->keyCombination());
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->isEnabled() && action->shortcuts().contains(pressed))
            return action;
    }
    return nullptr;
}
