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
    // regular file", "the folder /x does not exist").
    bool checkTarget(QString* error);
    // Starts the temporary file (after checkTarget).
    bool open(QString* error);
    bool write(const char* data, std::size_t size, QString* error);
    // Puts the file in place; false leaves the target untouched.
    bool commit(QString* error);

    // All of it at once: "cannot save NAME: REASON" on failure.
    static bool save(const QString& path, const QByteArray& contents, QString* error);

private:
    void discard();

    QString path;
    QByteArray target;
    QByteArray temporary;
    int descriptor = -1;
    bool targetExists = false;
    unsigned int targetMode = 0;
    unsigned int targetOwner = 0;
    unsigned int targetGroup = 0;
};
