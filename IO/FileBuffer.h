#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// The whole contents of a file in memory. load() says in its message what is wrong with the path
// (missing, a folder, unreadable, empty); the message carries no file name.
class FileBuffer
{
public:
    bool load(const QString& path, QString* error);

    const char* begin() const { return bytes.constData(); }
    const char* end() const { return bytes.constData() + bytes.size(); }
    std::size_t size() const { return static_cast<std::size_t>(bytes.size()); }

private:
    QByteArray bytes;
};
