#include "WindowShortcuts.h"

#include "ToolManager.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace {

QList<QKeySequence> keysOf(const QAction* action)
{
    return action->shortcuts();
}

QList<QKeySequence> keysOf(const QShortcut* shortcut)
{
    return shortcut->keys();
}

void setKeysOf(QAction* action, const QList<QKeySequence>& keys)
{
    action->setShortcuts(keys);
}

void setKeysOf(QShortcut* shortcut, const QList<QKeySequence>& keys)
{
    shortcut->setKeys(keys);
}

} // namespace

WindowShortcuts::WindowShortcuts(QWidget* window) : window(window)
{
    ToolManager* tools = ToolManager::getInstance();
    connect(tools, &ToolManager::currentToolChanged, this, &WindowShortcuts::update);
    connect(tools, &ToolManager::toolAdded, this, &WindowShortcuts::update);
}

void WindowShortcuts::setStandIn(QAction* action, const QKeySequence& key)
{
    entryFor(action, keysOf(action)).standIn = key;
    update();
}

void WindowShortcuts::update()
{
    const auto gone = [](const Entry& entry) { return entry.holder.isNull(); };
    entries.erase(std::remove_if(entries.begin(), entries.end(), gone), entries.end());
    if (!window)
        return;
    updateAll<QAction>();
    updateAll<QShortcut>();
}

template <class Holder>
void WindowShortcuts::updateAll()
{
    for (Holder* holder : window->findChildren<Holder*>()) {
        const QList<QKeySequence> keys = keysOf(holder);
        // The reference holds only until the next entryFor call, which may grow the vector and
        // move its entries.
        Entry& entry = entryFor(holder, keys);
        // Keys set since by someone else are the holder's own from now on.
        if (keys != entry.shown)
            entry.own = keys;
        // If the tool takes an action's only key, Ctrl+Z say, shown becomes empty but own keeps
        // it. At the next update the action's empty list equals shown, so own stays and Ctrl+Z can
        // return.
        entry.shown = keysLeftBy(entry);
        if (entry.shown != keys)
            setKeysOf(holder, entry.shown);
    }
}

WindowShortcuts::Entry& WindowShortcuts::entryFor(QObject* holder, const QList<QKeySequence>& keys)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [holder](const Entry& entry) { return entry.holder == holder; });
    if (found != entries.end())
        return *found;
    // own and shown start out equal to the present keys, so updateAll sees no outside change in a
    // new entry.
    entries.push_back(Entry{holder, keys, keys, QKeySequence()});
    return entries.back();
}

QList<QKeySequence> WindowShortcuts::keysLeftBy(const Entry& entry) const
{
    QList<QKeySequence> left;
    for (const QKeySequence& key : entry.own)
        if (!isTaken(key))
            left << key;
    if (left.isEmpty() && !entry.own.isEmpty() && !entry.standIn.isEmpty() && !isTaken(entry.standIn))
        left << entry.standIn;
    return left;
}

// A tool sees the first key of a sequence.
bool WindowShortcuts::isTaken(const QKeySequence& key)
{
    return !key.isEmpty() && ToolManager::getInstance()->currentToolTakes(key[0]);
}
