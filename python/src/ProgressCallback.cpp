// Python's headers before Qt's: Qt's keyword macro "slots" would break them.
#include <pybind11/pybind11.h>

#include "ProgressCallback.h"

namespace py = pybind11;

ProgressCallback::ProgressCallback(py::object callable) : callable(std::move(callable))
{
    if (!this->callable.is_none() && !PyCallable_Check(this->callable.ptr()))
        throw py::value_error("progress must be a callable taking (done, total), or None");
}

ProgressCallback::~ProgressCallback()
{
    // The stored exception holds Python objects: they go with the GIL held.
    py::gil_scoped_acquire gil;
    failure.reset();
    callable = py::object();
}

std::function<bool(std::uint64_t, std::uint64_t)> ProgressCallback::function()
{
    if (callable.is_none())
        return {};
    return [this](std::uint64_t done, std::uint64_t total) { return report(done, total); };
}

bool ProgressCallback::report(std::uint64_t done, std::uint64_t total)
{
    if (stopRequested)
        return false;
    py::gil_scoped_acquire gil;
    try {
        const py::object answer = callable(done, total);
        // Only False stops: a callable that returns nothing goes on.
        stopRequested = answer.ptr() == Py_False;
    } catch (py::error_already_set& e) {
        failure.emplace(std::move(e));
        stopRequested = true;
    }
    return !stopRequested;
}

void ProgressCallback::rethrowIfFailed()
{
    if (failure) {
        py::error_already_set e = std::move(*failure);
        failure.reset();
        throw e;
    }
}
