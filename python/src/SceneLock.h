#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <optional>

class Object;

// The editor's scene, selections and engines are made for one thread at a time, and its passes
// work on the active object. Every call of the module that reaches them holds this lock: it lets
// go of the GIL first (so that a thread waiting here never blocks one that calls back into Python
// from a pass), then waits for the scene and makes the object active. The GIL comes back when
// the lock goes. A call from inside a pass's progress callback would wait for itself: it is
// refused with a RuntimeError instead.
class SceneLock
{
public:
    explicit SceneLock(Object* active = nullptr);
    // For what must happen whatever the caller holds (an object going): on a thread that holds the
    // lock already it does nothing, and it never throws.
    struct Regardless
    {
    };
    explicit SceneLock(Regardless);
    ~SceneLock();
    SceneLock(const SceneLock&) = delete;
    SceneLock& operator=(const SceneLock&) = delete;

private:
    std::optional<pybind11::gil_scoped_release> released;
    std::unique_lock<std::mutex> lock;
    bool taken = false;
};
