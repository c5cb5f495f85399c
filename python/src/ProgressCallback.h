#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <optional>

// A Python progress callable, progress(done, total), for a pass that runs without the GIL: each
// report takes the GIL for the call. The callable returning False stops the pass; one that raises
// stops it too, and rethrowIfFailed() passes that exception on once the pass is over. None
// reports nothing.
class ProgressCallback
{
public:
    explicit ProgressCallback(pybind11::object callable);
    ~ProgressCallback();
    ProgressCallback(const ProgressCallback&) = delete;
    ProgressCallback& operator=(const ProgressCallback&) = delete;

    // Empty for None, so that the pass does not pay for reports nobody hears.
    std::function<bool(std::uint64_t, std::uint64_t)> function();
    // The progress asked the pass to stop (False or an exception).
    bool stopped() const { return stopRequested; }
    void rethrowIfFailed();

private:
    bool report(std::uint64_t done, std::uint64_t total);

    pybind11::object callable;
    bool stopRequested = false;
    std::optional<pybind11::error_already_set> failure;
};
