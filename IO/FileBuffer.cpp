#include "FileBuffer.h"

#include "LongOperation.h"

#include <algorithm>

#include "FilePath.h"
#include "MemoryBudget.h"

#include <cerrno>
#include <new>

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
        const ssize_t n = ::read(descriptor, bytes.data() + got, std::min(piece, size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error, QStringLiteral("cannot read: %1").arg(FilePath::errorText(errno)));
        if (n == 0)
            break; // shorter than it was a moment ago: what is there is the file
        got += std::size_t(n);
    }
    bytes.resize(qsizetype(got));
    if (got == 0)
        return fail(error, QStringLiteral("the file is empty"));
    return true;
}
