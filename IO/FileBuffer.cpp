#include "FileBuffer.h"

#include "LongOperation.h"

#include <algorithm>

#include "FilePath.h"
#include "MemoryBudget.h"

#include <tbb/parallel_for.h>

#include <cerrno>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(QString* error, const QString& message)
{
    *error = message;
    return false;
}

QString openFailure(int errorNumber)
{
    if (errorNumber == ENOENT)
        return QStringLiteral("no such file");
    return QStringLiteral("cannot open: %1").arg(FilePath::errorText(errorNumber));
}

// Why a path that exists cannot be loaded, or an empty string for a regular file.
QString unsuitable(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return QString();
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("is a folder, not a file");
    return QStringLiteral("is %1, not a regular file").arg(FileBuffer::kindOf(status.st_mode));
}

// Reads size bytes at offset into data, in parts read at once on all cores (the system's copies
// from its cache, and the first touches of fresh pages, are the slow part of a large read). The
// bytes read until the first part that came back short, or -1 with errno's value in errorNumber.
std::ptrdiff_t readAtOnce(int descriptor, char* data, std::size_t size, std::size_t offset, int& errorNumber)
{
    constexpr std::size_t partSize = std::size_t(2) << 20;
    const std::size_t nOfParts = (size + partSize - 1) / partSize;
    std::vector<std::size_t> got(nOfParts, 0);
    std::vector<int> errors(nOfParts, 0);
    tbb::parallel_for(std::size_t(0), nOfParts, [&](std::size_t i) {
        const std::size_t begin = i * partSize, length = std::min(partSize, size - begin);
        while (got[i] < length) {
            const ssize_t n = ::pread(descriptor, data + begin + got[i], length - got[i], off_t(offset + begin + got[i]));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                errors[i] = errno;
            if (n <= 0)
                break;
            got[i] += std::size_t(n);
        }
    });
    std::size_t total = 0;
    for (std::size_t i = 0; i < nOfParts; ++i) {
        if (errors[i] != 0) {
            errorNumber = errors[i];
            return -1;
        }
        total += got[i];
        if (got[i] < std::min(partSize, size - i * partSize))
            break;
    }
    return std::ptrdiff_t(total);
}

} // namespace

QString FileBuffer::kindOf(unsigned int mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return S_ISREG(mode) ? QStringLiteral("a regular file") : QStringLiteral("a special file");
}

bool FileBuffer::load(const QString& path, QString* error)
{
    bytes.clear();
    const QByteArray name = FilePath::encode(path);
    // The system would read the name only up to the NUL: another file.
    if (name.contains('\0'))
        return fail(error, QStringLiteral("cannot open: a file name cannot hold a NUL byte"));
    // Looked at before opening: opening a device can have effects of its own, a FIFO blocks.
    struct stat status{};
    if (::stat(name.constData(), &status) != 0)
        return fail(error, openFailure(errno));
    if (const QString problem = unsuitable(status); !problem.isEmpty())
        return fail(error, problem);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return fail(error, openFailure(errno));
    // The path may have been replaced in between: what counts is what was opened.
    bool loaded = false;
    if (::fstat(descriptor, &status) != 0)
        *error = QStringLiteral("cannot read: %1").arg(FilePath::errorText(errno));
    else if (const QString problem = unsuitable(status); !problem.isEmpty())
        *error = problem;
    else
        loaded = read(descriptor, std::size_t(status.st_size), error);
    ::close(descriptor);
    if (!loaded)
        bytes.clear();
    return loaded;
}

bool FileBuffer::read(int descriptor, std::size_t size, QString* error)
{
    if (size == 0)
        return fail(error, QStringLiteral("the file is empty"));
    try {
        MemoryBudget::require(size);
        bytes.resize(qsizetype(size));
    } catch (const std::bad_alloc&) {
        return fail(error, QStringLiteral("not enough memory to load it"));
    }
    // In pieces, so that the window paints and Esc gets through while a large file comes in.
    constexpr std::size_t piece = std::size_t(32) << 20;
    LongOperation reading{QString()};
    std::size_t got = 0;
    while (got < size) {
        if (!reading.report(got, size))
            return fail(error, QStringLiteral("opening was cancelled"));
        const std::size_t wanted = std::min(piece, size - got);
        int errorNumber = 0;
        const std::ptrdiff_t n = readAtOnce(descriptor, bytes.data() + got, wanted, got, errorNumber);
        if (n < 0)
            return fail(error, QStringLiteral("cannot read: %1").arg(FilePath::errorText(errorNumber)));
        got += std::size_t(n);
        if (std::size_t(n) < wanted)
            break; // shorter than it was a moment ago: what is there is the file
    }
    bytes.resize(qsizetype(got));
    if (got == 0)
        return fail(error, QStringLiteral("the file is empty"));
    return true;
}
