#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// The whole contents of a regular file in memory. load() opens nothing but regular files (a
// symbolic link is followed): a FIFO would block, a device never ends. A file larger than the
// memory left is refused before it is read. The message says what is wrong (missing, a folder, a
// device, unreadable, empty, too large, with the system's reason); it carries no file name.
class FileBuffer
{
public:
    bool load(const QString& path, QString* error);

    const char* begin() const { return bytes.constData(); }
    const char* end() const { return bytes.constData() + bytes.size(); }
    std::size_t size() const { return static_cast<std::size_t>(bytes.size()); }

    // What a path names when it is not a regular file ("a FIFO (named pipe)"), for messages.
    static QString kindOf(unsigned int mode);

private:
    bool read(int descriptor, std::size_t size, QString* error);

    QByteArray bytes;
};
