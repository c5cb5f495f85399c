#include "ToolKeyForwarder.h"

#include "ToolManager.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QToolBar>

#include <memory>

namespace {

// Alt with a letter and nothing else opens a menu from the menu bar: away from the render view that
// is what it does, whatever the tool.
bool isMenuKey(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::AltModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z;
}

} // namespace

// Text fields type letters and undo in themselves; the menu bar, entered from the keyboard, picks
// its menus by their letters.
bool ToolKeyForwarder::keepsItsOwnKeys(const QWidget* widget)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QMenuBar*>(widget);
}

ToolKeyForwarder::ToolKeyForwarder(QWidget* window, QWidget* renderView) : window(window), renderView(renderView)
{
    // Before any widget of the window sees the key, shortcuts included.
    QCoreApplication::instance()->installEventFilter(this);
}

bool ToolKeyForwarder::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (forwarding || !renderView || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == renderView) {
        if (type == QEvent::KeyRelease && !key->isAutoRepeat())
            keysPressedForTheTool.remove(key->key());
        return false;
    }
    if (!handsOverKeysOf(static_cast<QWidget*>(watched)) || isMenuKey(key))
        return false;
    switch (type) {
    case QEvent::ShortcutOverride:
        // Accepted, the key is no shortcut but a key press, which comes here next.
        if (!ToolManager::getInstance()->currentToolTakes(key))
            return false;
        key->accept();
        return true;
    case QEvent::KeyPress:
        return forwardsPress(key);
    default:
        return forwardsRelease(key);
    }
}

// A key that a text field leaves travels on to the field's parents: while such a widget has the
// focus, none of them hands it over either.
bool ToolKeyForwarder::handsOverKeysOf(const QWidget* widget) const
{
    if (!isInWindow(widget) || keepsItsOwnKeys(widget))
        return false;
    const QWidget* focus = widget->window()->focusWidget();
    return !(focus && keepsItsOwnKeys(focus));
}

// Docks and tool bars pulled out of the window are windows of their own, yet still part of it.
bool ToolKeyForwarder::isInWindow(const QWidget* widget) const
{
    const QWidget* top = widget->window();
    while (top != window && (qobject_cast<const QDockWidget*>(top) || qobject_cast<const QToolBar*>(top)) &&
           top->parentWidget())
        top = top->parentWidget()->window();
    return top == window;
}

bool ToolKeyForwarder::forwardsPress(QKeyEvent* key)
{
    if (!ToolManager::getInstance()->currentToolTakes(key))
        return false;
    keysPressedForTheTool.insert(key->key());
    forward(key);
    return true;
}

bool ToolKeyForwarder::forwardsRelease(QKeyEvent* key)
{
    if (!keysPressedForTheTool.contains(key->key()))
        return false;
    if (!key->isAutoRepeat())
        keysPressedForTheTool.remove(key->key());
    forward(key);
    return true;
}

void ToolKeyForwarder::forward(QKeyEvent* key)
{
    const std::unique_ptr<QKeyEvent> copy(key->clone());
    // What the view leaves travels on to the window, and must not come back.
    const QScopedValueRollback<bool> guard(forwarding, true);
    QCoreApplication::sendEvent(renderView, copy.get());
    key->accept();
}
