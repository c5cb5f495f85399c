// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "SceneLock.h"

#include "Scene.h"

#include <stdexcept>

namespace {

std::mutex sceneMutex;
// One flag for each thread: it tells a nested call, which would wait for itself, from a call on
// another thread, which just waits its turn.
thread_local bool heldHere = false;

} // namespace

SceneLock::SceneLock(Object* active)
{
    if (heldHere)
        throw std::runtime_error("surfel_studio: a progress callback cannot call the module while its pass runs");
    // Only a thread that holds the GIL can release it.
    if (PyGILState_Check())
        released.emplace();
    lock = std::unique_lock<std::mutex>(sceneMutex);
    heldHere = taken = true;
    if (active)
        Scene::getInstance()->setActiveObject(active);
}

SceneLock::SceneLock(Regardless)
{
    if (heldHere)
        return;
    if (PyGILState_Check())
        released.emplace();
    lock = std::unique_lock<std::mutex>(sceneMutex);
    heldHere = taken = true;
}

SceneLock::~SceneLock()
{
    if (!taken)
        return;
    heldHere = false;
    // The scene is freed first; the GIL comes back afterwards, when the released member is
    // destroyed.
    lock.unlock();
}
