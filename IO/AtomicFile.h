#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Writes a file as a whole or not at all: the bytes go to a new file beside the target, which
// takes the target's place only once all of them are on the disk; a failure leaves the target as
// it was. The target is a regular file (a symbolic link to one is followed: the link stays, the
// file it leads to is replaced, with its permissions) or a new name in an existing folder;
// anything else (a folder, a FIFO, a device) is refused before anything is written. Messages give
// the system's reason ("No space left on device") and carry no file name.
class AtomicFile
{
public:
    explicit AtomicFile(const QString& path) : path(path) {}
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Whether the path may be written at all; why not in error ("it is a FIFO (named pipe), not a
    // regular file", "the folder /x does not exist", "it is read-only").
    bool checkTarget(QString* error);
    // The file that will be replaced or made, a link followed (after checkTarget).
    QString getResolvedPath() const;
    // Starts the temporary file (after checkTarget).
    bool open(QString* error);
    bool write(const char* data, std::size_t size, QString* error);
    // Puts the file in place; false leaves the target untouched.
    bool commit(QString* error);

    // All of it at once: "cannot save NAME: REASON" on failure.
    static bool save(const QString& path, const QByteArray& contents, QString* error);

    // What a file is, to tell later whether it changed: its device, inode, size and modification
    // time. Empty when there is no such file.
    static QString stampOf(const QString& path);

private:
    void discard();
    // Temporary files of this target that saves killed before they ended left behind.
    void removeLeftovers() const;

    QString path;
    QByteArray target;
    QByteArray temporary;
    int descriptor = -1;
    bool targetExists = false;
    unsigned int targetMode = 0;
    unsigned int targetOwner = 0;
    unsigned int targetGroup = 0;
};
