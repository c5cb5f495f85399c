#include "ThreadBudget.h"

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr std::size_t megabyte = std::size_t(1) << 20;
// Each worker's stack, and the room a pass of the editor needs besides its threads.
constexpr std::size_t workerStack = 4 * megabyte;
constexpr std::size_t roomToWork = 96 * megabyte;

// The address space the process holds so far (its libraries mapped, mostly).
std::size_t addressSpaceInUse()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return std::size_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

} // namespace

bool ThreadBudget::fitToAddressSpace(QString* message)
{
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const std::size_t limitBytes = std::size_t(limit.rlim_cur);
    const std::size_t inUse = addressSpaceInUse();
    if (inUse + roomToWork + workerStack >= limitBytes) {
        *message = QStringLiteral("the address-space limit (ulimit -v) of %1 MB leaves too little room: the editor "
                                  "needs at least %2 MB")
                       .arg(limitBytes / megabyte)
                       .arg((inUse + roomToWork + workerStack) / megabyte + 1);
        return false;
    }
    ::mallopt(M_ARENA_MAX, 1);
    const std::size_t room = limitBytes - inUse - roomToWork;
    // Half the room for stacks at the most: the model and its passes need the rest.
    const int workers = int(std::clamp<std::size_t>(room / 2 / workerStack, 1, std::size_t(tbb::info::default_concurrency())));
    // Kept for the life of the process: the limits hold while the objects live.
    static const std::unique_ptr<tbb::global_control> parallelism =
        std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, std::size_t(workers));
    static const std::unique_ptr<tbb::global_control> stacks =
        std::make_unique<tbb::global_control>(tbb::global_control::thread_stack_size, workerStack);
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, std::min(workers, 4)));
    QThreadPool::globalInstance()->setStackSize(uint(workerStack));
    return true;
}
