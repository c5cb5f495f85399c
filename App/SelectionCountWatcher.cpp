/*
 * Scene signals restart a single-shot timer, and once it runs out with no mouse button down, the
 * whole scene is counted into a new map that replaces the old one. Listeners hear of it only if
 * the two maps differ. countsOf just looks up the last result and starts no count.
 */
#include "SelectionCountWatcher.h"

#include "Object.h"
#include "Scene.h"

#include <QGuiApplication>
#include <QStringList>

namespace {

// Long enough to fold a stroke's events into one count, short enough to feel immediate.
constexpr int settleMilliseconds = 120;

} // namespace

SelectionCountWatcher::SelectionCountWatcher(QObject* parent) : QObject(parent)
{
    timer.setSingleShot(true);
    timer.setInterval(settleMilliseconds);
    connect(&timer, &QTimer::timeout, this, &SelectionCountWatcher::recountWhenIdle);
    Scene* scene = Scene::getInstance();
    connect(scene, &Scene::objectModified, this, &SelectionCountWatcher::schedule);
    connect(scene, &Scene::objectAdded, this, &SelectionCountWatcher::schedule);
    // The map is keyed by address, so the entry goes at once: a new object at the same address
    // could otherwise show the removed one's counts until the next recount.
    connect(scene, &Scene::objectRemoved, this, [this](Object* object) {
        counts.erase(object);
        schedule();
    });
    connect(scene, &Scene::activeObjectChanged, this, &SelectionCountWatcher::schedule);
    recount();
}

SelectionCounts SelectionCountWatcher::countsOf(const Object* object) const
{
    const auto found = counts.find(object);
    return found == counts.end() ? SelectionCounts() : found->second;
}

QString SelectionCountWatcher::describe(const SelectionCounts& counts)
{
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        if (counts.inSelection[i] > 0)
            parts << tr("%L1 in selection %2").arg(qulonglong(counts.inSelection[i])).arg(i + 1);
    }
    return parts.join(tr(", "));
}

void SelectionCountWatcher::schedule()
{
    // Starting a running timer restarts it: changes at 0, 50 and 100 ms lead to one timeout, at
    // about 220 ms.
    timer.start();
}

void SelectionCountWatcher::recountWhenIdle()
{
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        timer.start();
        return;
    }
    recount();
}

void SelectionCountWatcher::recount()
{
    timer.stop();
    const Scene* scene = Scene::getInstance();
    std::map<const Object*, SelectionCounts> fresh;
    for (unsigned int i = 0; i < scene->getNofObjects(); ++i) {
        const Object* object = scene->getObject(i);
        fresh[object] = SelectionCounts::of(*object->getSurfelCollection());
    }
    const bool changed = fresh != counts;
    counts = std::move(fresh);
    if (changed)
        emit countsChanged();
}
