#pragma once

#include "SurfelFileReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

// A temporary folder for the files a test writes and reads.
class TestFolder
{
public:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& contents) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path(name);
    }
    QString folder() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// Builds PLY files value by value, in any of the three formats, so tests can describe a file
// once and check every encoding of it.
class PlyTestFile
{
public:
    explicit PlyTestFile(const char* format) : format(format) {}

    void header(const QByteArray& lines) { headerLines += lines; }
    // One row: pairs of (PLY type, value); a list is its count followed by its items.
    void row(std::initializer_list<std::pair<const char*, double>> values)
    {
        bool first = true;
        for (const auto& [type, value] : values) {
            if (isAscii()) {
                body += first ? "" : " ";
                body += QByteArray::number(value, 'g', 17);
            } else {
                appendBinary(type, value);
            }
            first = false;
        }
        if (isAscii())
            body += "\n";
    }
    QByteArray bytes() const { return "ply\nformat " + QByteArray(format) + " 1.0\n" + headerLines + "end_header\n" + body; }
    std::size_t headerSize() const { return std::size_t(bytes().size() - body.size()); }

private:
    bool isAscii() const { return std::strcmp(format, "ascii") == 0; }

    template <class T>
    void put(double value)
    {
        T v = T(value);
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        const bool big = std::strcmp(format, "binary_big_endian") == 0;
        if (big == (std::endian::native == std::endian::little))
            std::reverse(raw, raw + sizeof(T));
        body.append(reinterpret_cast<const char*>(raw), sizeof(T));
    }
    void appendBinary(const std::string& type, double value)
    {
        if (type == "char" || type == "int8") put<std::int8_t>(value);
        else if (type == "uchar" || type == "uint8") put<std::uint8_t>(value);
        else if (type == "short" || type == "int16") put<std::int16_t>(value);
        else if (type == "ushort" || type == "uint16") put<std::uint16_t>(value);
        else if (type == "int" || type == "int32") put<std::int32_t>(value);
        else if (type == "uint" || type == "uint32") put<std::uint32_t>(value);
        else if (type == "float" || type == "float32") put<float>(value);
        else if (type == "double" || type == "float64") put<double>(value);
        else ADD_FAILURE() << "unknown type " << type;
    }

    const char* format;
    QByteArray headerLines;
    QByteArray body;
};

inline SurfelFileReadResult readOrFail(const QString& path)
{
    SurfelFileReadResult result = SurfelFileReader::read(path);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.object != nullptr, result.error.isEmpty());
    return result;
}

inline std::vector<const SurfelInterface*> surfelsOf(const Object& object)
{
    std::vector<const SurfelInterface*> list;
    for (const SurfelInterface& s : *object.getSurfelCollection())
        list.push_back(&s);
    return list;
}

// Runs check in a child process, which may change what the test program must keep (its limits,
// its rights, its mounts), and returns the string check returned.
inline std::string inChildProcess(const std::function<std::string()>& check)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const std::string result = check();
        const ssize_t written = ::write(channel[1], result.data(), result.size());
        (void)written;
        _exit(0);
    }
    close(channel[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, std::size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

// Runs check where file permissions hold: as root, in a child process that has given up root's
// right to ignore them. Returns the string check returned.
inline std::string runWithoutRoot(const std::function<std::string()>& check)
{
    if (geteuid() != 0)
        return check();
    return inChildProcess([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return std::string("could not drop root");
        return check();
    });
}
