/*
 * Saves go through a temporary file in the target's own folder, which is renamed over the target
 * at the end. checkTarget() settles the target's real path, mode and owner, open() creates the
 * temporary file and copies these onto it, write() appends and commit() syncs, closes and renames;
 * they must run in that order, since each relies on the members the earlier ones set. descriptor
 * and temporary record what is still to be cleaned up, and discard() acts on them after a failed
 * commit or on destruction.
 */
#include "AtomicFile.h"

#include "FileBuffer.h"
#include "FilePath.h"
#include "PrintableText.h"

#include <QDir>
#include <QList>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(QString* error, const QString& message)
{
    *error = message;
    return false;
}

// Works on the bytes alone: "a.ply" gives ".", "/a.ply" gives "/" and "/x/a.ply" gives "/x".
QByteArray folderOf(const QByteArray& file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
}

} // namespace

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::checkTarget(QString* error)
{
    target = FilePath::encode(path);
    if (target.contains('\0'))
        return fail(error, QStringLiteral("a file name cannot hold a NUL byte"));
    struct stat status{};
    if (::stat(target.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return fail(error, QStringLiteral("it is a folder"));
        if (!S_ISREG(status.st_mode))
            return fail(error, QStringLiteral("it is %1, not a regular file").arg(FileBuffer::kindOf(status.st_mode)));
        // Through a symbolic link: the file it leads to is the one to replace.
        char resolved[PATH_MAX];
        if (!::realpath(target.constData(), resolved))
            return fail(error, FilePath::errorText(errno));
        // From here on target is the file behind any link; with the link's own path, the rename in
        // commit() would replace the link.
        target = resolved;
        // A file nobody may write to is one its owner wants kept: replacing it (the folder allows
        // that) would go against it.
        if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.constData(), W_OK) != 0)
            return fail(error, QStringLiteral("it is read-only"));
        targetExists = true;
        targetMode = status.st_mode & 07777;
        targetOwner = status.st_uid;
        targetGroup = status.st_gid;
        return true;
    }
    // ENOENT alone can mean a new name, but it also comes from a dangling link or a missing
    // folder, which the next two checks tell apart.
    if (errno != ENOENT)
        return fail(error, FilePath::errorText(errno));
    struct stat link{};
    if (::lstat(target.constData(), &link) == 0)
        return fail(error, QStringLiteral("it is a symbolic link to a file that does not exist"));
    struct stat folder{};
    if (::stat(folderOf(target).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return fail(error, QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    return true;
}

QString AtomicFile::getResolvedPath() const
{
    return FilePath::decode(target);
}

QString AtomicFile::stampOf(const QString& path)
{
    // stat() follows links, so the stamp is that of the file led to. Any failure of stat(), not
    // just a missing file, gives the empty string.
    struct stat status{};
    if (::stat(FilePath::encode(path).constData(), &status) != 0)
        return QString();
    return QStringLiteral("%1:%2 %3 %4.%5")
        .arg(qulonglong(status.st_dev))
        .arg(qulonglong(status.st_ino))
        .arg(qlonglong(status.st_size))
        .arg(qlonglong(status.st_mtim.tv_sec))
        .arg(qlonglong(status.st_mtim.tv_nsec));
}

// NAME.saving-PID-N of a process that is gone; those of running editors are theirs.
void AtomicFile::removeLeftovers() const
{
    const QByteArray folder = folderOf(target);
    const QByteArray prefix = target.mid(folder.size() == 1 && folder == "/" ? 1 : folder.size() + 1) + ".saving-";
    QDir dir(FilePath::decode(folder));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray bytes = FilePath::encode(name);
        if (!bytes.startsWith(prefix))
            continue;
        // Only two whole numbers after the prefix count: "a.ply.saving-812-3" gives process 812,
        // while "a.ply.saving-old" is left alone.
        const QList<QByteArray> numbers = bytes.mid(prefix.size()).split('-');
        bool pidOk = false, counterOk = false;
        const qlonglong pid = numbers.size() == 2 ? numbers[0].toLongLong(&pidOk) : 0;
        if (numbers.size() == 2)
            numbers[1].toULongLong(&counterOk);
        // Files with this process's own number may belong to another save still under way here.
        if (!pidOk || !counterOk || pid <= 0 || pid == qlonglong(::getpid()))
            continue;
        // Signal 0 sends nothing and only asks whether the process exists; EPERM means that it
        // does, under another user.
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue;
        ::unlink((folder + "/" + bytes).constData());
    }
}

bool AtomicFile::open(QString* error)
{
    removeLeftovers();
    // Shared by all saves of the process, so that two at once get different names.
    static std::atomic<unsigned int> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".saving-" + QByteArray::number(qlonglong(::getpid())) + "-" + QByteArray::number(counter++);
        // 0666 less the umask, as for any new file; an existing file's own mode is set below.
        descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            break;
        // O_EXCL makes a name already taken fail with EEXIST, and the next number is tried; any
        // other error would only repeat.
        if (errno != EEXIST) {
            const int reason = errno;
            // The name must not outlive the failure, or discard() would unlink a file that this
            // object did not create.
            temporary.clear();
            return fail(error, FilePath::errorText(reason));
        }
    }
    if (descriptor < 0) {
        temporary.clear();
        return fail(error, FilePath::errorText(EEXIST));
    }
    if (targetExists) {
        // Best effort: only root may hand the file back to its owner.
        [[maybe_unused]] const int owned = ::geteuid() == 0 ? ::fchown(descriptor, targetOwner, targetGroup) : 0;
        // After fchown, because a change of owner can clear the set-user-ID and set-group-ID bits.
        // Unlike the mode given to open, this one is not cut by the umask.
        [[maybe_unused]] const int modeKept = ::fchmod(descriptor, targetMode);
    }
    return true;
}

// May be called repeatedly, each call going on where the last ended. The system may take fewer
// bytes than asked, so the loop advances by what it took: 4 of 10 leaves 6 for the next round.
bool AtomicFile::write(const char* data, std::size_t size, QString* error)
{
    while (size > 0) {
        const ssize_t n = ::write(descriptor, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error, FilePath::errorText(errno));
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool AtomicFile::commit(QString* error)
{
    // The reason comes in by value, read from errno before discard() makes system calls that could
    // change it.
    const auto failWith = [&](int reason) {
        discard();
        return fail(error, FilePath::errorText(reason));
    };
    // Errors the disk reports late (a full disk under delayed allocation, a network file system)
    // come from fsync or close: the old file must still be there when they do.
    if (::fsync(descriptor) != 0)
        return failWith(errno);
    const int closing = ::close(descriptor);
    // Reset even when close failed: Linux has released the number by then, and closing it again in
    // discard() could hit another file.
    descriptor = -1;
    if (closing != 0)
        return failWith(errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return failWith(errno);
    // The temporary name is gone, so discard() has nothing left to remove.
    temporary.clear();
    // The rename itself lasts once the folder is on the disk too.
    const int folder = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported: the new file is already in place, and false would promise an
    // untouched target.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void AtomicFile::discard()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    if (!temporary.isEmpty())
        ::unlink(temporary.constData());
    temporary.clear();
}

bool AtomicFile::save(const QString& path, const QByteArray& contents, QString* error)
{
    AtomicFile file(path);
    QString reason;
    if (file.checkTarget(&reason) && file.open(&reason) && file.write(contents.constData(), std::size_t(contents.size()), &reason)
        && file.commit(&reason))
        return true;
    *error = QStringLiteral("cannot save %1: %2").arg(PrintableText::of(QFileInfo(path).fileName()), reason);
    return false;
}
