#pragma once

#include <QString>

#include <stdexcept>

// A fault in the contents of a file being read. The message says where (line or byte offset) and
// what; SurfelFileReader puts the file's name in front of it.
class ReadError : public std::runtime_error
{
public:
    explicit ReadError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString getMessage() const { return QString::fromStdString(what()); }
};
